#include "base/log.hpp"

#include <gtest/gtest.h>

#include <thread>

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
    log::printf("three");
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"one", "three"}));
}

TEST(LogQuiet, SilencesOnlyItsOwnThreadWhileItLives) {
    log::Capture capture;
    {
        log::Quiet quiet;
        log::printf("dropped %d", 1);
        log::writeLine("dropped too");
        std::thread other([] { log::printf("from another thread"); });
        other.join();
    }
    log::printf("after");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"from another thread", "after"}));
}
