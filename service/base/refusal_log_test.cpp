#include "base/counted_notice.hpp"
#include "base/refusal_log.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;

TEST(RefusalBudget, WritesTwentyLinesASecondAndSummarisesTheRest) {
    struct Step {
        std::int64_t second;
        int lines;
        int wantWritten;
        std::int64_t wantSummary; // summary due before the first of these lines
    };
    const Step steps[] = {
        {10, 20, 20, 0}, // exactly the budget: nothing left out
        {11, 25, 20, 0}, // five over
        {12, 1, 1, 5},   // the next second summarises the five first
        {12, 19, 19, 0}, // the rest of its budget
        {15, 3, 3, 0},   // a quiet gap summarises nothing
    };
    log::RefusalBudget budget;
    for (const auto& step : steps) {
        int written = 0;
        std::int64_t summary = 0;
        for (int i = 0; i < step.lines; ++i) {
            auto decision = log::admitRefusal(budget, step.second);
            written += decision.write;
            if (i == 0) summary = decision.summarise;
            else EXPECT_EQ(decision.summarise, 0) << "second " << step.second << " line " << i;
        }
        EXPECT_EQ(written, step.wantWritten) << "second " << step.second;
        EXPECT_EQ(summary, step.wantSummary) << "second " << step.second;
    }
}

TEST(RefusalBudget, AnEndedSecondIsSummarisedOnceWithoutANewLine) {
    log::RefusalBudget budget;
    for (int i = 0; i < 23; ++i) log::admitRefusal(budget, 4);
    EXPECT_EQ(log::closeRefusalSecond(budget, 4), 0); // still running
    EXPECT_EQ(log::closeRefusalSecond(budget, 5), 3);
    EXPECT_EQ(log::closeRefusalSecond(budget, 5), 0);
    EXPECT_EQ(log::admitRefusal(budget, 5).summarise, 0); // already written
    EXPECT_EQ(log::refusalSummary(3), "[AUTH] … 이외 3건 생략");
}

TEST(RefusalLog, AFloodLeavesTwentyLinesASecondAndTheirCount) {
    log::Capture capture;
    constexpr int flood = 500;
    for (int i = 0; i < flood; ++i) log::refusal("[AUTH] refused %d", i);
    // The summary of the flood's last second comes without a further line.
    std::int64_t accounted = 0;
    for (int wait = 0; wait < 60 && accounted < flood; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        accounted = 0;
        for (const auto& line : capture.lines()) {
            long long n = 0;
            if (std::sscanf(line.c_str(), "[AUTH] … 이외 %lld건 생략", &n) == 1) accounted += n;
            else ++accounted;
        }
    }
    EXPECT_EQ(accounted, flood);
    EXPECT_LE(capture.lines().size(), 3u * (log::refusalLinesPerSecond + 1));
}

// A notice a page can cause on every pass: the first at once, then one a minute with everything since.
TEST(CountedNotice, TheFirstAtOnceThenOneAMinuteCarryingTheCount) {
    log::CountedNotice notice;
    const auto start = std::chrono::steady_clock::now();
    using std::chrono::seconds;
    EXPECT_EQ(log::countNotice(notice, start), 1);
    for (int i = 1; i < 100; ++i) EXPECT_EQ(log::countNotice(notice, start + seconds(i % 60)), 0);
    EXPECT_EQ(log::countNotice(notice, start + seconds(60)), 100) << "the 99 held back and this one";
    EXPECT_EQ(log::countNotice(notice, start + seconds(61)), 0);
    EXPECT_EQ(log::countNotice(notice, start + seconds(200)), 2);
}
