#pragma once

#include "error.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace orvane::log {

// One argument of a log format. %s prints text, %d an integer (%2d right-aligned in two columns), %f a
// real with six decimals (%.2f with two), %v the default text form of any argument: an error prints its
// message and an absent error "<nil>". %% prints a percent sign. Every text and error message passes
// through logValue, so that no value can break a line or fill the log.
struct Arg {
    std::variant<std::string, std::int64_t, double, bool, std::optional<Error>> value;

    Arg(std::string_view s) : value(std::string(s)) {}
    Arg(const std::string& s) : value(s) {}
    Arg(const char* s) : value(std::string(s)) {}
    Arg(double d) : value(d) {}
    Arg(float d) : value(static_cast<double>(d)) {}
    Arg(bool b) : value(b) {}
    Arg(const Error& e) : value(std::optional<Error>(e)) {}
    Arg(const std::optional<Error>& e) : value(e) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    Arg(I i) : value(static_cast<std::int64_t>(i)) {}
};

// Longest text a value takes in a line; a longer one is cut and ends in "…".
inline constexpr std::size_t maxValueBytes = 256;

// A value as it goes into a line: control characters written as \n, \r, \t or \xNN (and the C1 controls,
// which terminals obey too, as \u0080 to \u009f), bytes that are not well-formed UTF-8 as \xNN, the
// Unicode line and paragraph separators and the bidirectional controls (U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) as \uNNNN, and at most maxValueBytes of it, cut between characters.
std::string logValue(std::string_view text);

std::string format(std::string_view fmt, const std::vector<Arg>& args);

// Lines waiting for standard error at most, in bytes; past that the oldest are dropped and counted.
inline constexpr std::size_t maxQueuedLogBytes = 1024 * 1024;

// Queues one whole line for the service log (standard error), prefixed with the local date and time
// as "2006/01/02 15:04:05 ". Safe from any thread; never waits on the stream; lines never interleave.
void writeLine(std::string_view line);

// Waits until every queued line has been written, or `limit` has passed; true when all were.
bool flush(std::chrono::milliseconds limit);

// True while a Quiet lives on the calling thread.
bool quietHere();

template <class... A> void printf(std::string_view fmt, const A&... args) {
    if (quietHere()) return;
    writeLine(format(fmt, {Arg(args)...}));
}

// While a Quiet lives on a thread, the lines that thread writes are dropped: for a program that runs
// the service's code over and over, where those lines would tell nobody anything.
class Quiet {
public:
    Quiet();
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
};

// Test hook: while a Capture lives, lines go to it (without the date prefix) instead of standard error.
// Captures nest: the innermost one receives the lines.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<std::string> lines() const;
    void clear();
    bool contains(std::string_view line) const;
    std::size_t count(std::string_view line) const;

private:
    std::vector<std::string> captured_;
    std::vector<std::string>* previous_; // an enclosing capture, restored when this one ends
};

} // namespace orvane::log
