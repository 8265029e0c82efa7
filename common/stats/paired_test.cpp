#include "stats/paired.hpp"
#include "stats/verdict_family.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

// The view of all tables, and each record's one-sided level in it.
const double allTables = allTablesErrorRate();
const double side = allTables / 14;

TEST(PairedVerdict, TooFewTurnsOrTooFewDifferingTurnsGetNoVerdictAndNoTurnsNothing) {
    struct Case {
        PairedCounts c;
        double view;
        Verdict verdict;
    };
    const Case cases[] = {
        {counts(99, 90, 0), allTables, Verdict::TooFew},     // short, however one-sided
        {counts(100, 90, 0), allTables, Verdict::Better},    //
        {counts(100, 0, 90), allTables, Verdict::Worse},     //
        {counts(5000, 29, 0), allTables, Verdict::TooFew},   // differed from Banker on 29 turns only
        {counts(5000, 4, 0), tableErrorRate(1), Verdict::TooFew},
        {counts(5000, 30, 0), tableErrorRate(1), Verdict::NoEdge}, // 30 of 30 is not enough either
        {counts(5000, 2500, 2300), shoeErrorRate, Verdict::TooFew},  // one shoe never judges
        {counts(5000, 1300, 1300), allTables, Verdict::NoEdge},
        {counts(0, 0, 0), allTables, Verdict::TooFew},
    };
    for (const auto& [c, view, verdict] : cases) {
        const auto v = judgeFamily({c, c, c, c, c, c, c}, view);
        for (const auto& record : v)
            EXPECT_EQ(record.verdict, verdict) << c.turns << " " << c.onlyRecordHit << " " << c.onlyBankerHit;
        EXPECT_EQ(v[0].judged, c.turns > 0);
    }
    EXPECT_GT(judgeAgainstBanker(counts(99, 90, 0), side).low, 0); // the interval is still shown
    EXPECT_DOUBLE_EQ(judgeAgainstBanker(counts(100, 0, 60), side).difference, -0.6);
    EXPECT_EQ(verdictName(Verdict::TooFew), "tooFew");
    EXPECT_EQ(verdictName(Verdict::Better), "better");
    EXPECT_EQ(verdictName(Verdict::Worse), "worse");
    EXPECT_EQ(verdictName(Verdict::NoEdge), "noEdge");
}

TEST(PairedVerdict, AVerdictIsGivenExactlyWhenTheLeadPassesTheBoundaryAndTheIntervalExcludesZero) {
    for (std::uint64_t differing : {30, 100, 400, 1000, 5000, 20000}) {
        const double boundary = verdictBoundary(differing, side);
        ASSERT_GT(boundary, 0);
        for (int offset : {-2, -1, 0, 1, 2}) {
            const auto lead = static_cast<std::int64_t>(std::ceil(boundary)) + offset;
            if (lead > static_cast<std::int64_t>(differing) || (differing + lead) % 2 != 0) continue;
            const auto b = static_cast<std::uint64_t>((static_cast<std::int64_t>(differing) + lead) / 2);
            const auto v = judgeAgainstBanker(counts(2 * differing + 100, b, differing - b), side);
            EXPECT_EQ(v.verdict == Verdict::Better, static_cast<double>(lead) > boundary) << differing << " " << lead;
            EXPECT_EQ(v.low > 0, v.verdict == Verdict::Better) << differing << " " << lead;
            const auto mirrored = judgeAgainstBanker(counts(2 * differing + 100, differing - b, b), side);
            EXPECT_EQ(mirrored.verdict == Verdict::Worse, v.verdict == Verdict::Better) << differing;
            EXPECT_LE(mirrored.low, mirrored.difference);
            EXPECT_GE(mirrored.high, mirrored.difference);
        }
    }
}

// Looking after every turn costs width: the boundary, in standard deviations of the lead, lies
// above the one-look quantile at the same level, grows only slowly with the count, and is wider for
// a smaller share of the budget.
TEST(PairedVerdict, TheBoundaryIsWiderThanOneLooksAndWidensSlowly) {
    const double oneLook = 2.91; // one-sided normal quantile at 0.025 / 14
    double previous = 0;
    for (std::uint64_t m : {100, 1000, 5000, 50000, 1000000}) {
        const double z = verdictBoundary(m, side) / std::sqrt(static_cast<double>(m));
        EXPECT_GT(z, oneLook) << m;
        EXPECT_LT(z, 7.0) << m;
        EXPECT_GT(verdictBoundary(m, side), previous) << m;
        EXPECT_GT(verdictBoundary(m, tableErrorRate(2) / 14), verdictBoundary(m, side)) << m;
        previous = verdictBoundary(m, side);
    }
    EXPECT_TRUE(std::isinf(verdictBoundary(1000, 0)));
}

TEST(PairedVerdict, EveryViewsShareAddsUpToTheLifetimeBudget) {
    double spent = allTablesErrorRate() + shoeErrorRate;
    for (std::uint64_t rank = 1; rank <= 1000000; ++rank)
        spent += tableErrorRate(rank);
    EXPECT_LE(spent, lifetimeErrorRate);
    EXPECT_GT(spent, lifetimeErrorRate * 0.999);
    EXPECT_EQ(tableErrorRate(0), 0);
    EXPECT_GT(tableErrorRate(1), tableErrorRate(2));
}

TEST(PairedVerdict, TheMeaningSaysTheViewsShareOrThatOneShoeIsNotJudged) {
    EXPECT_NE(verdictMeaning(allTablesErrorRate()).find("이 화면의 몫은 2.5%"), std::string::npos);
    EXPECT_NE(verdictMeaning(tableErrorRate(1)).find("이 화면의 몫은 1.25%"), std::string::npos);
    EXPECT_EQ(verdictMeaning(shoeErrorRate),
              "한 슈는 몇 %p의 차이를 가리기에 너무 짧아, 이 화면에서는 항상 뱅커와 비교한 판정을 내리지 않습니다.");
    EXPECT_EQ(verdictMeaning(allTablesErrorRate()).find('\n'), std::string::npos);
}

// A record right on 3 points more of the hands than Banker, its picks independent of the hands,
// among six fair coins in the view of all tables: how often the verdict finds it by a given turn.
TEST(PairedVerdict, AThreePointEdgeIsFoundAmongSeven) {
    std::mt19937_64 rng(99);
    const double hit = bankerShare + 0.03;
    const double onlyRecord = hit * (1 - bankerShare), onlyBanker = (1 - hit) * bankerShare;
    struct Case {
        std::uint64_t turns;
        double atLeast;
    };
    const Case cases[] = {{10000, 0.60}, {15000, 0.85}, {20000, 0.95}};
    for (const auto& [turns, atLeast] : cases) {
        int found = 0, falseBetter = 0;
        constexpr int runs = 2000;
        for (int run = 0; run < runs; ++run) {
            std::array<PairedCounts, familySize> family;
            const auto b = std::binomial_distribution<std::uint64_t>(turns, onlyRecord)(rng);
            const auto c = std::binomial_distribution<std::uint64_t>(turns - b, onlyBanker / (1 - onlyRecord))(rng);
            family[0] = counts(turns, b, c);
            for (std::size_t r = 1; r < familySize; ++r) {
                const auto k = std::binomial_distribution<std::uint64_t>(turns, 0.5)(rng);
                const auto wins = std::binomial_distribution<std::uint64_t>(k, 1 - bankerShare)(rng);
                family[r] = counts(turns, wins, k - wins);
            }
            const auto v = judgeFamily(family, allTablesErrorRate());
            found += v[0].verdict == Verdict::Better;
            falseBetter += std::any_of(v.begin() + 1, v.end(), [](const auto& x) { return x.verdict == Verdict::Better; });
        }
        EXPECT_GE(found, runs * atLeast) << turns;
        EXPECT_LE(falseBetter, runs / 40) << turns;
        std::printf("a 3-point edge found at %llu turns in %.1f %%\n", static_cast<unsigned long long>(turns),
                    100.0 * found / runs);
    }
}

} // namespace
} // namespace orvane::stats
