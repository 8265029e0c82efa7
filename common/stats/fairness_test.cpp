/*
 * Checks the fairness tests from counting to wording. Hand-written roads go through addShoe to pin
 * down the pair and streak rules, while the counts helper builds totals directly so that
 * judgeFairness can be given one departure at a time. The remaining tests hold the streak table
 * and the split of the error budget to the sums the method depends on.
 */
#include "stats/fairness.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace orvane::stats {
namespace {

TEST(Fairness, CountsSidesRepeatsAndTheLongestStreakOfCompleteShoes) {
    DealtCounts c;
    // Six hands count: BB, then B to P across the tie, PP twice, and P to B. The trailing T and x
    // add nothing.
    addShoe(c, "BBTPPPBTx");
    EXPECT_EQ(c.banker, 3u);
    EXPECT_EQ(c.player, 3u);
    EXPECT_EQ(c.bankerThenBanker, 1u);
    EXPECT_EQ(c.bankerThenPlayer, 1u); // the tie does not break the pair
    EXPECT_EQ(c.playerThenPlayer, 2u);
    EXPECT_EQ(c.playerThenBanker, 1u);
    EXPECT_EQ(std::accumulate(c.longestStreak.begin(), c.longestStreak.end(), 0u), 0u); // too short a shoe

    struct Case {
        std::string road;
        std::size_t bucket;
    };
    auto alternating = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += i % 2 ? 'P' : 'B';
        return s;
    };
    // Each road has at least 60 hands without its ties. alternating ends in P for an even length,
    // so 50 hands plus 12 P make a streak of 13, capped at bucket 8, while 54 plus five B make
    // exactly 5. In the last road the T is not a hand, and eight P give bucket 4.
    const Case cases[] = {
        {alternating(60), 0},
        {alternating(54) + std::string(5, 'B') + "P", 1},
        {alternating(50) + std::string(12, 'P'), 8},
        {alternating(40) + std::string(30, 'B'), 8},
        {std::string(8, 'P') + "T" + alternating(52), 4},
    };
    for (const auto& [road, bucket] : cases) {
        DealtCounts one;
        addShoe(one, road);
        EXPECT_EQ(one.longestStreak[bucket], 1u) << road;
    }
}

TEST(Fairness, TheStreakTableIsADistribution) {
    EXPECT_NEAR(std::accumulate(fairLongestStreak.begin(), fairLongestStreak.end(), 0.0), 1.0, 1e-3);
    // A zero share would put log(0) into the streak statistic.
    for (double q : fairLongestStreak)
        EXPECT_GT(q, 0);
}

// Odd totals give the extra one to the second half, so the halves still add up. The pair counts
// are set freely and need not fit the side counts.
DealtCounts counts(std::uint64_t banker, std::uint64_t player, std::uint64_t repeats, std::uint64_t changes,
                   std::uint64_t shoes) {
    DealtCounts c;
    c.banker = banker;
    c.player = player;
    c.bankerThenBanker = repeats / 2;
    c.playerThenPlayer = repeats - repeats / 2;
    c.bankerThenPlayer = changes / 2;
    c.playerThenBanker = changes - changes / 2;
    // Each bucket is rounded by itself; for 130 shoes the buckets still total 130.
    for (std::size_t k = 0; k < streakBuckets; ++k)
        c.longestStreak[k] = static_cast<std::uint64_t>(std::llround(fairLongestStreak[k] * static_cast<double>(shoes)));
    return c;
}

TEST(Fairness, EachTestSaysWhetherItDepartsAndTheLineSaysWhichAndByHowMuch) {
    const double view = fairnessViewErrorRate(false, 1);
    struct Case {
        DealtCounts c;
        FairnessState shares, runs, overall;
        std::string line;
    };
    // The first row has 80 hands and 79 pairs, both under 100. The third moves only Banker's
    // share, to 0.55 against about 0.507, and the fourth only the repeats, to 0.600 against about
    // 0.500, so each alarm line names one test.
    const Case cases[] = {
        {counts(40, 40, 40, 39, 0), FairnessState::TooFew, FairnessState::TooFew, FairnessState::TooFew,
         "공정성 검사: 아직 게임이 적어 판단하지 않습니다"},
        {counts(5068, 4932, 5000, 4999, 130), FairnessState::Fair, FairnessState::Fair, FairnessState::Fair,
         "공정성 검사: 이 결과는 공정한 8덱 슈에서 나올 만한 결과입니다"},
        {counts(5500, 4500, 5000, 4999, 130), FairnessState::Departs, FairnessState::Fair, FairnessState::Departs,
         "공정성 검사 경보: 뱅커 비율이 공정한 슈보다 +4.3%p"},
        {counts(5068, 4932, 6000, 3999, 130), FairnessState::Fair, FairnessState::Departs, FairnessState::Departs,
         "공정성 검사 경보: 같은 쪽이 이어질 비율이 독립일 때보다 +10.0%p"},
    };
    for (const auto& c : cases) {
        const Fairness f = judgeFairness(c.c, view);
        EXPECT_EQ(f.tests[0].state, c.shares) << c.line;
        EXPECT_EQ(f.tests[1].state, c.runs) << c.line;
        EXPECT_EQ(f.state, c.overall) << c.line;
        EXPECT_EQ(fairnessLine(f), c.line);
        for (const auto& t : f.tests) {
            // A test without enough data may have any statistic, so the threshold rule applies
            // only to those that were read.
            if (t.state != FairnessState::TooFew) {
                EXPECT_EQ(t.state == FairnessState::Departs, t.statistic >= t.threshold);
            }
        }
    }
    // Shoes whose longest streaks are all long.
    DealtCounts streaky = counts(5068, 4932, 5000, 4999, 0);
    // All 40 shoes count as 12 against a fair mean of about 6.5, a departure of about 5.5.
    streaky.longestStreak[streakBuckets - 1] = 40;
    const Fairness f = judgeFairness(streaky, view);
    EXPECT_EQ(f.tests[2].state, FairnessState::Departs);
    EXPECT_GT(f.tests[2].departure, 4);
    EXPECT_EQ(fairnessStateName(FairnessState::Departs), "departs");
    EXPECT_EQ(fairnessStateName(FairnessState::Fair), "fair");
    EXPECT_EQ(fairnessStateName(FairnessState::TooFew), "tooFew");
    // One shoe's view spends nothing and never alarms.
    EXPECT_EQ(judgeFairness(counts(9000, 1000, 5000, 4999, 130), 0).state, FairnessState::TooFew);
}

TEST(Fairness, EveryViewsShareAddsUpToTheLifetimeBudget) {
    double spent = fairnessViewErrorRate(true, 0);
    // The sum telescopes to 0.025 · (1 − 1/1000001), so with the all-tables half it stays just
    // under 0.05.
    for (std::uint64_t rank = 1; rank <= 1000000; ++rank)
        spent += fairnessViewErrorRate(false, rank);
    EXPECT_LE(spent, fairnessErrorRate);
    EXPECT_EQ(fairnessViewErrorRate(false, 0), 0);
}

} // namespace
} // namespace orvane::stats
