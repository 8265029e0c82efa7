#include "stats/paired.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace orvane::stats {
namespace {

// Banker's share of the hands that are not ties, in an eight-deck shoe.
constexpr double bankerShare = 0.5068;

PairedCounts counts(std::uint64_t turns, std::uint64_t onlyRecord, std::uint64_t onlyBanker) {
    return {turns, onlyRecord, onlyBanker};
}

TEST(PairedDifference, IntervalHoldsTheObservedDifferenceAndExcludesZeroExactlyWhenTheScoreTestRejects) {
    struct Case {
        PairedCounts c;
        bool excludesZero;
    };
    // (b − c) / √(b + c) against 1.96: 60 vs 40 gives 2.0, 59 vs 41 gives 1.8.
    const Case cases[] = {
        {counts(200, 60, 40), true},    {counts(200, 59, 41), false}, {counts(100, 0, 0), false},
        {counts(1000, 0, 30), true},    {counts(10, 10, 0), true},    {counts(5000, 1290, 1210), false},
        {counts(10000, 2680, 2380), true},
    };
    for (const auto& [c, excludesZero] : cases) {
        const Interval i = pairedDifferenceInterval(c);
        const double observed = (double(c.onlyRecordHit) - double(c.onlyBankerHit)) / double(c.turns);
        EXPECT_LE(i.low, observed);
        EXPECT_GE(i.high, observed);
        EXPECT_GE(i.low, -1.0);
        EXPECT_LE(i.high, 1.0);
        EXPECT_EQ(i.low > 0 || i.high < 0, excludesZero) << c.turns << " " << c.onlyRecordHit << " " << c.onlyBankerHit;
    }
    // No discordant turns: the record and Banker were the same bet; the interval straddles 0.
    const Interval same = pairedDifferenceInterval(counts(500, 0, 0));
    EXPECT_LT(same.low, 0);
    EXPECT_GT(same.high, 0);
    EXPECT_LT(same.high - same.low, 0.02);
    EXPECT_EQ(pairedDifferenceInterval(counts(0, 0, 0)).low, -1.0);
}

TEST(PairedDifference, CoversTheTrueDifferenceAboutNineteenTimesInTwenty) {
    std::mt19937_64 rng(7);
    struct Case {
        std::uint64_t turns;
        double onlyRecord, onlyBanker; // cell probabilities
    };
    const Case cases[] = {{100, 0.25, 0.25}, {300, 0.3, 0.2}, {1000, 0.05, 0.02}, {3000, 0.26, 0.24}};
    for (const auto& c : cases) {
        const double truth = c.onlyRecord - c.onlyBanker;
        int covered = 0;
        constexpr int runs = 2000;
        for (int run = 0; run < runs; ++run) {
            std::binomial_distribution<std::uint64_t> first(c.turns, c.onlyRecord);
            const auto b = first(rng);
            std::binomial_distribution<std::uint64_t> second(c.turns - b, c.onlyBanker / (1 - c.onlyRecord));
            const auto d = second(rng);
            const Interval i = pairedDifferenceInterval(counts(c.turns, b, d));
            covered += i.low <= truth && truth <= i.high;
        }
        EXPECT_GE(covered, runs * 93 / 100) << c.turns;
        EXPECT_LE(covered, runs * 97 / 100) << c.turns;
    }
}

TEST(PairedVerdict, FewerThanAHundredTurnsGetNoVerdictAndNoTurnsNothing) {
    const std::array family{counts(99, 60, 0), counts(100, 60, 0), counts(0, 0, 0), counts(100, 0, 60)};
    const auto v = judgeAgainstBanker(family);
    EXPECT_TRUE(v[0].judged);
    EXPECT_EQ(v[0].verdict, Verdict::NoEdge);
    EXPECT_GT(v[0].low, 0); // the interval is still shown
    EXPECT_EQ(v[1].verdict, Verdict::Better);
    EXPECT_FALSE(v[2].judged);
    EXPECT_EQ(v[3].verdict, Verdict::Worse);
    EXPECT_DOUBLE_EQ(v[3].difference, -0.6);
    EXPECT_EQ(verdictName(Verdict::Better), "better");
    EXPECT_EQ(verdictName(Verdict::Worse), "worse");
    EXPECT_EQ(verdictName(Verdict::NoEdge), "noEdge");
}

// Holm's steps over seven records: the strongest at α/7 (score 2.69), the next at α/6 (2.64), then
// α/5 (2.58); the rule stops at the first record that falls short, and every later record is left
// without a verdict even when its score would pass at its own step.
TEST(PairedVerdict, HolmStepsDownAndStopsAtTheFirstRecordThatFallsShort) {
    // 400 discordant turns of 1,000 with b − c = 20·score.
    auto withScore = [](double score) {
        const auto diff = static_cast<std::uint64_t>(std::lround(20 * score));
        return counts(1000, (400 + diff) / 2, 400 - (400 + diff) / 2);
    };
    const std::array steps{withScore(3.0), withScore(2.7), withScore(2.6), withScore(0.0),
                           withScore(0.0), withScore(0.0), withScore(0.0)};
    const auto stepped = judgeAgainstBanker(steps);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(stepped[i].verdict, Verdict::Better) << i;
    EXPECT_EQ(stepped[3].verdict, Verdict::NoEdge);

    const std::array stops{withScore(2.65), withScore(2.65), withScore(0.0), withScore(0.0),
                           withScore(0.0),  withScore(0.0),  withScore(0.0)};
    const auto stopped = judgeAgainstBanker(stops);
    EXPECT_EQ(stopped[0].verdict, Verdict::NoEdge);
    EXPECT_EQ(stopped[1].verdict, Verdict::NoEdge);
    EXPECT_LT(stopped[1].low, 0);
    // Alone, the same record clears the plain 1.96.
    EXPECT_EQ(judgeAgainstBanker(std::span(&stops[1], 1))[0].verdict, Verdict::Better);
    // The family's intervals are wider than the plain 95 % ones.
    const Interval plain = pairedDifferenceInterval(stops[4]);
    EXPECT_LT(stopped[4].low, plain.low);
    EXPECT_GT(stopped[4].high, plain.high);
}

// Judges `runs` families of seven records drawn from the counts, and reports how often each
// record and how often any record was called better.
struct Rates {
    double alone = 0; // first record judged by itself
    double inFamily = 0;
    double anyInFamily = 0;
};

template <class Draw> Rates betterRates(std::uint64_t turns, Draw draw, int runs, std::mt19937_64& rng) {
    int alone = 0, inFamily = 0, any = 0;
    for (int run = 0; run < runs; ++run) {
        std::array<PairedCounts, 7> family;
        for (std::size_t r = 0; r < family.size(); ++r)
            family[r] = draw(r, turns, rng);
        alone += judgeAgainstBanker(std::span(family.data(), 1))[0].verdict == Verdict::Better;
        const auto v = judgeAgainstBanker(family);
        inFamily += v[0].verdict == Verdict::Better;
        any += std::any_of(v.begin(), v.end(), [](const auto& x) { return x.verdict == Verdict::Better; });
    }
    return {double(alone) / runs, double(inFamily) / runs, double(any) / runs};
}

// A record that bets Player on k of the turns: those are its only turns apart from Banker's.
PairedCounts playerPicks(std::uint64_t turns, std::uint64_t k, std::mt19937_64& rng) {
    std::binomial_distribution<std::uint64_t> playerWins(k, 1 - bankerShare);
    const auto b = playerWins(rng);
    return counts(turns, b, k - b);
}

TEST(PairedVerdict, RecordsWithNoEdgeAreRarelyCalledBetterAtAnySampleSize) {
    std::mt19937_64 rng(2026);
    constexpr int runs = 2000;
    auto alwaysPlayer = [](std::size_t, std::uint64_t n, std::mt19937_64& g) { return playerPicks(n, n, g); };
    auto coin = [](std::size_t, std::uint64_t n, std::mt19937_64& g) {
        return playerPicks(n, std::binomial_distribution<std::uint64_t>(n, 0.5)(g), g);
    };
    for (std::uint64_t turns : {100, 300, 1000, 3000}) {
        const Rates player = betterRates(turns, alwaysPlayer, runs, rng);
        const Rates fair = betterRates(turns, coin, runs, rng);
        EXPECT_LE(player.alone, 0.025) << turns;
        EXPECT_LE(fair.alone, 0.025) << turns;
        EXPECT_LE(fair.anyInFamily, 0.05) << turns;
        EXPECT_LE(player.anyInFamily, 0.05) << turns;
    }
}

// A record right on 3 points more of the hands than Banker, its picks independent of the hands, is
// found out among seven records at 10,000 turns.
TEST(PairedVerdict, AThreePointEdgeIsFoundAtTenThousandTurnsAmongSeven) {
    std::mt19937_64 rng(99);
    const double hit = bankerShare + 0.03;
    auto edgeAndCoins = [hit](std::size_t record, std::uint64_t n, std::mt19937_64& g) {
        if (record != 0) return playerPicks(n, std::binomial_distribution<std::uint64_t>(n, 0.5)(g), g);
        const double onlyRecord = hit * (1 - bankerShare), onlyBanker = (1 - hit) * bankerShare;
        const auto b = std::binomial_distribution<std::uint64_t>(n, onlyRecord)(g);
        const auto c = std::binomial_distribution<std::uint64_t>(n - b, onlyBanker / (1 - onlyRecord))(g);
        return counts(n, b, c);
    };
    const Rates found = betterRates(10000, edgeAndCoins, 2000, rng);
    EXPECT_GE(found.inFamily, 0.80);
    // Without the family, at 3,000 turns, the same edge is found about two times in three.
    const Rates small = betterRates(3000, edgeAndCoins, 2000, rng);
    EXPECT_NEAR(small.alone, 0.64, 0.05);
}

} // namespace
} // namespace orvane::stats
