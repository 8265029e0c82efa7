/*
 * Exercises the logger from format text down to the bytes on descriptor 2. The formatting tests
 * call log::format directly, while the capture and quiet tests log as the service does and read
 * the lines back from a log::Capture. The sink tests hold no Capture, so their lines pass through
 * the bounded queue to the writer thread, and they swap descriptor 2 for a file or a pipe to see
 * them. That queue is shared by the whole process, so each sink test flushes before it puts the
 * descriptor back.
 */
#include "base/log.hpp"
#include "sanitizers.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include <poll.h>

#include <fcntl.h>
#include <unistd.h>

using namespace orvane;

TEST(LogFormat, VerbsPrintAsTheServiceLogExpects) {
    struct Case {
        std::string fmt;
        std::vector<log::Arg> args;
        std::string want;
    };
    std::optional<Error> none;
    const Case cases[] = {
        {"text %s", {"abc"}, "text abc"},
        {"n=%d", {42}, "n=42"},
        {"neg=%d", {std::int64_t{-7}}, "neg=-7"},
        {"[%2d]", {3}, "[ 3]"},
        {"[%2d]", {10}, "[10]"},
        {"%f", {1.5}, "1.500000"},
        {"Player %.2f%%, Banker %.2f%%", {59.0, 41.0}, "Player 59.00%, Banker 41.00%"},
        {"err: %v", {Error{"boom"}}, "err: boom"},
        {"err: %v", {none}, "err: <nil>"},
        {"%v and %v", {"x", 7}, "x and 7"},
        {"%s → %d", {"a", 2}, "a → 2"},
        {"missing %s", {}, "missing %!s(MISSING)"},
        {"100%", {}, "100%"},
    };
    // A '%' that ends the format is copied as it is, and a verb with no argument left prints
    // %!s(MISSING) instead of reading past the arguments.
    for (const auto& c : cases) EXPECT_EQ(log::format(c.fmt, c.args), c.want) << c.fmt;
}

TEST(LogCapture, WholeLinesFromManyThreads) {
    log::Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) log::printf("thread %d line %d", t, i);
        });
    for (auto& th : threads) th.join();
    auto lines = capture.lines();
    // 8 threads of 200 lines each; a line lost between threads would show in the count, a torn one
    // in the prefix check below.
    ASSERT_EQ(lines.size(), 1600u);
    EXPECT_TRUE(capture.contains("thread 7 line 199"));
    for (const auto& l : lines) EXPECT_EQ(l.rfind("thread ", 0), 0u) << l;
}

TEST(LogCapture, NestedCapturesRestoreTheOuterOne) {
    log::Capture outer;
    log::printf("one");
    {
        log::Capture inner;
        log::printf("two");
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"two"});
    }
    // The inner capture's destructor has put the outer one back, so this line reaches it.
    log::printf("three");
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"one", "three"}));
}

TEST(LogFormat, OutsideTextStaysOnOneLineAndWithinItsLength) {
    struct Case {
        std::string value;
        std::string want;
    };
    // Left unescaped, the line feed would make the rest look like a stamped entry of its own.
    const std::string forged = "7\n2026/01/01 00:00:00 [AUTH] forged";
    const Case cases[] = {
        {forged, "7\\n2026/01/01 00:00:00 [AUTH] forged"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("nul\0esc\x1b[2Jdel\x7f", 15), "nul\\x00esc\\x1b[2Jdel\\x7f"},
        {"nel\xC2\x85" "csi\xC2\x9b", "nel\\u0085csi\\u009b"},
        {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls\\u2028ps\\u2029"},
        {"플레이어 é 🂡", "플레이어 é 🂡"},
        // Bytes that are no well-formed character: stray, overlong, a surrogate, past U+10FFFF, cut short.
        {"\xff\xfe", "\\xff\\xfe"},
        {"a\x80" "b\xC0\xAF", "a\\x80b\\xc0\\xaf"},
        {"\xE0\x80\xAF|\xED\xA0\x80", "\\xe0\\x80\\xaf|\\xed\\xa0\\x80"},
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut\xE2\x80", "cut\\xe2\\x80"},
        // Bidirectional controls, which would show the line in another order than it was written.
        {"user\xE2\x80\xAEnimda", "user\\u202enimda"},
        {"\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9", "\\u200e\\u200f\\u202a\\u2066\\u2069"},
        {"\xE2\x80\xA9\xE2\x81\xAA", "\\u2029\xE2\x81\xAA"},
        {std::string(256, 'a'), std::string(256, 'a')},
        {std::string(300, 'a'), std::string(256, 'a') + "…"},
        // A cut never splits an escape or a character.
        {std::string(254, 'a') + "\n", std::string(254, 'a') + "\\n"},
        {std::string(255, 'a') + "\n", std::string(255, 'a') + "…"},
        {std::string(255, 'a') + "한", std::string(255, 'a') + "…"},
    };
    for (const auto& c : cases) {
        // The limit counts escaped bytes: 254 letters and the two-byte \n make 256 and fit, 255
        // and two make 257 and are cut. The "…" comes on top of the 256.
        EXPECT_EQ(log::format("%s", {c.value}), c.want) << c.value;
        EXPECT_EQ(log::format("%v", {Error{c.value}}), c.want) << c.value;
    }
    EXPECT_EQ(log::format("%s\t%d", {"x", 1}), "x\t1"); // the format's own text is the service's
}

TEST(LogSink, EveryLineReachesStandardErrorWholeStampedAndInOrder) {
    // Standard error goes to a file for the length of the burst.
    auto path = std::filesystem::path(std::getenv("TMPDIR")) / "log-sink.txt";
    std::fflush(stderr);
    // The writer thread calls write on descriptor 2 itself, so the swap has to happen at the
    // descriptor; the duplicate keeps the real stream for later.
    int saved = ::dup(2);
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            // A line takes at most 39 bytes with stamp and line feed, so all 16,000 come to about
            // 624 kB. That is below the 1 MiB queue bound, so none may be dropped however slow the
            // writer is.
            for (int i = 0; i < 2000; ++i) log::printf("thread %d line %d", t, i);
        });
    for (auto& th : threads) th.join();
    // Lines still queued when descriptor 2 is restored would go to the real stream and be missing
    // from the file.
    ASSERT_TRUE(log::flush(std::chrono::seconds(10)));
    ::dup2(saved, 2);
    ::close(saved);

    std::ifstream in(path);
    // Matched against the whole line, so two entries run together or one split in half fail.
    const std::regex shape(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d thread (\d) line (\d+))");
    std::map<int, int> next; // per thread, the line number expected next
    std::size_t count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        int t = std::stoi(m[1]);
        // A new map entry starts at 0, the first number each thread logs. Threads may mix freely;
        // only the order within one thread is fixed.
        EXPECT_EQ(std::stoi(m[2]), next[t]++) << line;
    }
    EXPECT_EQ(count, 16000u);
    std::filesystem::remove(path);
}

TEST(LogQuiet, SilencesOnlyItsOwnThreadWhileItLives) {
    log::Capture capture;
    {
        log::Quiet quiet;
        log::printf("dropped %d", 1);
        // writeLine checks for a Quiet itself, so calling it without printf is silenced as well.
        log::writeLine("dropped too");
        std::thread other([] { log::printf("from another thread"); });
        // Joined inside the scope, so the other thread logs while the Quiet still lives here.
        other.join();
    }
    log::printf("after");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"from another thread", "after"}));
}

namespace {

// Resident memory of this process in kB, or 0 if the status file has no such line. stoul skips the
// blanks before the number and stops at the unit.
std::size_t residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
    return 0;
}

} // namespace

// Standard error is a pipe that nobody reads while a flood of lines is logged.
TEST(LogSink, AStalledReaderHoldsUpNoWriterAndKeepsOnlyTheNewestLines) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Once the original write end is closed, descriptor 2 is the pipe's only one; restoring it
    // later gives the reader its end of file.
    int saved = ::dup(2);
    ::dup2(pipeEnds[1], 2);
    ::close(pipeEnds[1]);

    std::size_t before = residentKb();
    // Shorter than maxValueBytes, so logValue leaves it uncut and the newest line can be searched
    // for in full.
    const std::string filler(200, 'x');
    // 40 MB of lines, forty times what the queue holds (four times under the sanitizer); every call
    // returns although nothing is read.
    const int lines = static_cast<int>(test::roundsUnderSanitizer(200'000));
    std::thread flood([&] {
        for (int i = 0; i < lines; ++i) log::printf("line %d %s", i, filler);
    });
    flood.join();
    std::size_t grown = residentKb() - std::min(before, residentKb());
#if !defined(ORVANE_ADDRESS_SANITIZER)
    // The address sanitizer keeps freed memory aside to catch late uses, so only a plain build can
    // tell whether the dropped lines were given back.
    EXPECT_LT(grown, 8u * 1024) << "kB grown while the reader stalled";
#else
    (void)grown;
#endif
    EXPECT_FALSE(log::flush(std::chrono::milliseconds(200))) << "the writer waits on the stalled pipe";

    // The reader comes back: what it finds ends with the newest lines, after a count of those dropped.
    std::string text;
    // Has to run beside the flush below, which can succeed only while someone drains the pipe. A
    // second of silence also ends the loop, so the join cannot hang.
    std::thread reader([&] {
        char buf[65536];
        while (true) {
            pollfd p{pipeEnds[0], POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            ssize_t n = ::read(pipeEnds[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
    });
    EXPECT_TRUE(log::flush(std::chrono::seconds(10)));
    ::dup2(saved, 2);
    ::close(saved);
    reader.join();
    ::close(pipeEnds[0]);

    const std::regex dropped(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[LOG\] 로그 (\d+)줄 생략: 기록이 출력보다 빨랐습니다\n)");
    auto at = text.find("[LOG] ");
    ASSERT_NE(at, std::string::npos) << text.substr(0, 300);
    // Steps back over the 20-byte stamp, or to the start of the text if that is nearer, and keeps
    // the regex to a short stretch of a very long string.
    std::string around = text.substr(at - std::min<std::size_t>(at, 20), 200);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(around, m, dropped)) << around;
    EXPECT_GT(std::stoll(m[1]), lines / 2);
    EXPECT_NE(text.find(" line " + std::to_string(lines - 1) + " " + filler + "\n"), std::string::npos);
    // One full batch may already be with the writer when it stalls and another fills the queue;
    // the rest allows for what the pipe took in before that.
    EXPECT_LT(text.size(), 2u * log::maxQueuedLogBytes + 128 * 1024);
}
