#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::json {

// Writes the service's JSON wire form: compact (or indented when asked), strings with <, > and &
// escaped as \u003c, \u003e and \u0026 and the line and paragraph separators as \u2028 and \u2029,
// numbers in the shortest form that reads back to the same double, with exponent form below 1e-6
// and from 1e21 on ("3.2e-7"). A non-finite number cannot be written: the writer then reports
// !ok() and the caller treats the encoding as failed.
class Writer {
public:
    explicit Writer(int indent = 0) : indent_(indent) {}

    Writer& beginObject();
    Writer& endObject();
    Writer& beginArray();
    Writer& endArray();
    Writer& key(std::string_view name);
    Writer& value(std::string_view text);
    Writer& value(const char* text) { return value(std::string_view(text)); }
    Writer& value(const std::string& text) { return value(std::string_view(text)); }
    Writer& value(double number);
    Writer& value(std::int64_t number);
    Writer& value(int number) { return value(static_cast<std::int64_t>(number)); }
    Writer& value(bool flag);
    Writer& null();

    bool ok() const { return ok_; }
    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void beforeValue();
    void close(char bracket);

    struct Level {
        bool hasItems = false;
    };
    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    bool ok_ = true;
    int indent_;
};

void appendString(std::string& out, std::string_view text);
// Appends the shortest round-trip form; returns false (and appends nothing) for NaN or infinity.
bool appendNumber(std::string& out, double number);

} // namespace orvane::json
