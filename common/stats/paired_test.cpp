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

// The view of all tables, and each record's one-sided levels in it.
const double allTables = allTablesErrorRate();
const SideErrorRates side = recordErrorRates(allTables);

TEST(PairedVerdict, TooFewTurnsOrTooFewDifferingTurnsGetNoVerdictAndNoTurnsNothing) {
    struct Case {
        PairedCounts c;
        double view;
        Verdict verdict;
    };
    const Case cases[] = {
        {counts(99, 90, 0), allTables, Verdict::TooFew},     // short, however one-sided
        {counts(100, 90, 0), allTables, Verdict::NoEdge},    // 90 of 90 is within the boundary
        {counts(300, 280, 0), allTables, Verdict::Better},   //
        {counts(300, 0, 280), allTables, Verdict::Worse},    //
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
    const auto early = judgeAgainstBanker(counts(99, 90, 0), side); // the interval is still shown
    EXPECT_TRUE(early.judged);
    EXPECT_LT(early.low, early.difference);
    EXPECT_GE(early.high, early.difference);
    EXPECT_DOUBLE_EQ(judgeAgainstBanker(counts(100, 0, 60), side).difference, -0.6);
    EXPECT_EQ(verdictName(Verdict::TooFew), "tooFew");
    EXPECT_EQ(verdictName(Verdict::Better), "better");
    EXPECT_EQ(verdictName(Verdict::Worse), "worse");
    EXPECT_EQ(verdictName(Verdict::NoEdge), "noEdge");
}

TEST(PairedVerdict, AVerdictIsGivenExactlyWhenTheLeadPassesTheBoundaryAndTheIntervalExcludesZero) {
    // Each direction at its own level: the lead is tried around both boundaries, as a lead and as a
    // deficit.
    for (std::uint64_t differing : {150, 400, 1000, 5000, 20000}) {
        const double better = verdictBoundary(differing, side.better);
        const double worse = verdictBoundary(differing, side.worse);
        ASSERT_GT(better, 0);
        ASSERT_GT(worse, better) << "the smaller share has the wider boundary";
        for (double boundary : {better, worse})
            for (int offset : {-2, -1, 0, 1, 2}) {
                const auto lead = static_cast<std::int64_t>(std::ceil(boundary)) + offset;
                if (lead > static_cast<std::int64_t>(differing) || (differing + lead) % 2 != 0) continue;
                const auto b = static_cast<std::uint64_t>((static_cast<std::int64_t>(differing) + lead) / 2);
                const auto v = judgeAgainstBanker(counts(2 * differing + 100, b, differing - b), side);
                EXPECT_EQ(v.verdict == Verdict::Better, static_cast<double>(lead) > better) << differing << " " << lead;
                EXPECT_EQ(v.low > 0, v.verdict == Verdict::Better) << differing << " " << lead;
                const auto mirrored = judgeAgainstBanker(counts(2 * differing + 100, differing - b, b), side);
                EXPECT_EQ(mirrored.verdict == Verdict::Worse, static_cast<double>(lead) > worse) << differing << " " << lead;
                EXPECT_EQ(mirrored.high < 0, mirrored.verdict == Verdict::Worse) << differing << " " << lead;
                EXPECT_LE(mirrored.low, mirrored.difference);
                EXPECT_GE(mirrored.high, mirrored.difference);
            }
    }
}

// Looking after every turn costs width: the boundary, in standard deviations of the lead, lies
// above the one-look quantile at the same level, is narrowest near the few thousand differing turns
// where a three-point edge shows, grows only slowly with the count, and is wider for a smaller share
// of the budget.
TEST(PairedVerdict, TheBoundaryIsWiderThanOneLooksAndWidensSlowly) {
    const double oneLook = 2.57; // one-sided normal quantile at 0.04 · 0.9 / 7
    double previous = 0;
    double narrowest = 100;
    std::uint64_t narrowestAt = 0;
    for (std::uint64_t m : {100, 1000, 3000, 5000, 8000, 20000, 50000, 1000000}) {
        const double z = verdictBoundary(m, side.better) / std::sqrt(static_cast<double>(m));
        EXPECT_GT(z, oneLook) << m;
        EXPECT_LT(z, m < 1000 ? 12.0 : 6.0) << m;
        EXPECT_GT(verdictBoundary(m, side.better), previous) << m;
        EXPECT_GT(verdictBoundary(m, recordErrorRates(tableErrorRate(2)).better), verdictBoundary(m, side.better)) << m;
        previous = verdictBoundary(m, side.better);
        if (z < narrowest) narrowest = z, narrowestAt = m;
    }
    EXPECT_EQ(narrowestAt, 5000u);
    EXPECT_LT(narrowest, 3.35);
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
    // Within a view, the seven records' two directions spend the view's share and no more.
    for (double view : {allTablesErrorRate(), tableErrorRate(1), tableErrorRate(7)}) {
        const auto record = recordErrorRates(view);
        EXPECT_NEAR(static_cast<double>(familySize) * (record.better + record.worse), view, 1e-15);
        EXPECT_GT(record.better, record.worse);
    }
}

TEST(PairedVerdict, TheMeaningSaysTheViewsShareOrThatOneShoeIsNotJudged) {
    EXPECT_NE(verdictMeaning(allTablesErrorRate()).find("이 화면의 몫은 4%"), std::string::npos);
    EXPECT_NE(verdictMeaning(tableErrorRate(1)).find("이 화면의 몫은 0.5%"), std::string::npos);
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
    const Case cases[] = {{10000, 0.80}, {15000, 0.95}, {20000, 0.99}};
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
