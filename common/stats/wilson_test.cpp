#include "stats/wilson.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane::stats {
namespace {

// The Wilson bounds are the two shares b for which the observed share p lies exactly z standard
// errors of b away: n·(p − b)² = z²·b·(1 − b).
TEST(WilsonInterval, BoundsAreTheSharesZStandardErrorsFromTheObservedOne) {
    struct Case {
        std::uint64_t hits, trials;
    };
    const Case cases[] = {{1, 10}, {5, 10}, {9, 10}, {81, 263}, {50680, 100000}, {3, 1000000}};
    for (const auto& c : cases) {
        const Interval i = wilsonInterval(c.hits, c.trials);
        const double n = static_cast<double>(c.trials), p = static_cast<double>(c.hits) / n;
        EXPECT_LT(i.low, p);
        EXPECT_GT(i.high, p);
        for (double b : {i.low, i.high})
            EXPECT_NEAR(n * (p - b) * (p - b), z95 * z95 * b * (1 - b), 1e-9) << c.hits << "/" << c.trials;
    }
}

TEST(WilsonInterval, KnownValuesAndEdges) {
    // Textbook values: 5 of 10 gives 23.7 % to 76.3 %, none of 10 up to 27.8 %.
    Interval half = wilsonInterval(5, 10);
    EXPECT_NEAR(half.low, 0.2366, 1e-4);
    EXPECT_NEAR(half.high, 0.7634, 1e-4);
    Interval none = wilsonInterval(0, 10);
    EXPECT_EQ(none.low, 0.0);
    EXPECT_NEAR(none.high, 0.2775, 1e-4);
    Interval all = wilsonInterval(10, 10);
    EXPECT_NEAR(all.low, 0.7225, 1e-4);
    EXPECT_EQ(all.high, 1.0);
    // No trials say nothing.
    Interval empty = wilsonInterval(0, 0);
    EXPECT_EQ(empty.low, 0.0);
    EXPECT_EQ(empty.high, 1.0);
}

// Published 95 % Wilson intervals (Newcombe 1998, table I) and the edges of the range.
TEST(WilsonInterval, MatchesPublishedIntervals) {
    struct Case {
        std::uint64_t hits, n;
        double low, high;
    };
    const Case cases[] = {
        {81, 263, 0.2553, 0.3662}, {15, 148, 0.0624, 0.1605}, {0, 20, 0.0, 0.1611},
        {1, 29, 0.0061, 0.1718},   {5, 10, 0.2366, 0.7634},   {10, 10, 0.7225, 1.0},
    };
    for (const auto& c : cases) {
        auto interval = wilsonInterval(c.hits, c.n);
        EXPECT_NEAR(interval.low, c.low, 5e-5) << c.hits << "/" << c.n;
        EXPECT_NEAR(interval.high, c.high, 5e-5) << c.hits << "/" << c.n;
    }
    // A large sample narrows to the normal approximation around the rate.
    auto wide = wilsonInterval(5068, 10000);
    EXPECT_NEAR(wide.low, 0.5068 - z95 * std::sqrt(0.5068 * 0.4932 / 10000), 1e-5);
}

} // namespace
} // namespace orvane::stats
