// The fairness check on fairly dealt shoes (how often it ever raises a false alarm over a long life)
// and on tables that deal otherwise (how soon it notices), read after every shoe.
#include "backtest/shoe.hpp"

#include "stats/fairness.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace orvane::backtest {
namespace {

TEST(FairnessSimulation, TheLongestStreakTableIsWhatTheDealingRulesGive) {
    stats::DealtCounts counts;
    constexpr std::uint64_t shoes = 20000;
    for (std::uint64_t i = 0; i < shoes; ++i)
        stats::addShoe(counts, dealShoeOutcomes(777, i));
    std::uint64_t complete = 0;
    for (auto n : counts.longestStreak)
        complete += n;
    // The shares are taken over the shoes counted in a bucket, not over all dealt. More than
    // 18,000 of the 20,000 must be there, which also rules out a division by zero.
    ASSERT_GT(complete, shoes * 9 / 10);
    for (std::size_t k = 0; k < stats::streakBuckets; ++k) {
        const double share = static_cast<double>(counts.longestStreak[k]) / static_cast<double>(complete);
        std::printf("bucket %zu: %.4f (table %.4f)\n", k, share, stats::fairLongestStreak[k]);
        // With over 18,000 shoes the standard error of a share is at most about 0.0037, so 0.01
        // leaves room for more than two of them.
        EXPECT_NEAR(share, stats::fairLongestStreak[k], 0.01) << k;
    }
}

TEST(FairnessSimulation, FairDealingRaisesAnAlarmInFewerThanOneLifetimeInTwenty) {
    constexpr int lifetimes = 300;
    constexpr std::uint64_t shoesPerLifetime = 1000;
    const double view = stats::fairnessViewErrorRate(false, 1);
    int alarmed = 0;
    for (int life = 0; life < lifetimes; ++life) {
        stats::DealtCounts counts;
        for (std::uint64_t s = 0; s < shoesPerLifetime; ++s) {
            stats::addShoe(counts, dealShoeOutcomes(1000 + static_cast<std::uint64_t>(life), s));
            if (stats::judgeFairness(counts, view).state == stats::FairnessState::Departs) {
                ++alarmed;
                break;
            }
        }
    }
    std::printf("fair tables alarmed within 1,000 shoes: %.1f %%\n", 100.0 * alarmed / lifetimes);
    // 300 * 5 / 100 is 15, so 15 alarmed lifetimes pass and 16 fail.
    EXPECT_LE(alarmed, lifetimes * 5 / 100);
}

// Shoes of 80 hands (ties at the fair rate) from a table that deals otherwise.
std::string unfairShoe(std::mt19937_64& rng, double banker, double repeat) {
    std::string out;
    char previous = 0;
    std::bernoulli_distribution tie(0.0952);
    for (int h = 0; h < 80; ++h) {
        // A tie leaves previous as it was, so a repeat is judged against the last side that won,
        // across ties.
        if (tie(rng)) {
            out += 'T';
            continue;
        }
        const bool same = previous != 0 && repeat > 0 && std::bernoulli_distribution(repeat)(rng);
        // With a repeat chance, banker decides only the first hand that is no tie; after it, 0.55
        // gives the same side and the remaining 0.45 the other. Without one, each such hand is
        // drawn alone. banker is a share of all hands, so it is divided by the share without ties:
        // 0.4786 / 0.9048 is about 0.529.
        const char c = same ? previous
                            : (repeat > 0 && previous != 0)
                                  ? (previous == 'B' ? 'P' : 'B')
                                  : (std::bernoulli_distribution(banker / (1 - 0.0952))(rng) ? 'B' : 'P');
        out += c;
        previous = c;
    }
    return out;
}

TEST(FairnessSimulation, TablesThatDealOtherwiseAreFlaggedSoon) {
    struct Case {
        const char* name;
        double banker;                  // Banker's share of all hands
        double repeat;                  // chance the next hand repeats the side before; 0: independent
        std::array<double, 3> atLeast;  // flagged within 20, 50, 100 shoes
    };
    const Case cases[] = {
        {"Banker 2 points more often", 0.4786, 0, {0.0, 0.03, 0.40}},
        {"repeats with 0.55", 0.4586, 0.55, {0.0, 0.80, 0.98}},
    };
    const std::array<int, 3> within{20, 50, 100};
    const double view = stats::fairnessViewErrorRate(false, 1);
    // Both cases draw from this one generator in turn, so a change to the first case or to
    // histories shifts the second's shoes too.
    std::mt19937_64 rng(38);
    for (const auto& c : cases) {
        constexpr int histories = 1000;
        std::array<int, 3> flagged{};
        for (int h = 0; h < histories; ++h) {
            stats::DealtCounts counts;
            int firstAlarm = 0;
            for (int s = 1; s <= within.back() && firstAlarm == 0; ++s) {
                stats::addShoe(counts, unfairShoe(rng, c.banker, c.repeat));
                if (stats::judgeFairness(counts, view).state == stats::FairnessState::Departs) firstAlarm = s;
            }
            // The limits are cumulative: a first alarm at shoe 30 counts within 50 and within 100,
            // not within 20.
            for (std::size_t w = 0; w < within.size(); ++w)
                flagged[w] += firstAlarm != 0 && firstAlarm <= within[w];
        }
        for (std::size_t w = 0; w < within.size(); ++w) {
            std::printf("%s: flagged within %d shoes in %.1f %%\n", c.name, within[w], 100.0 * flagged[w] / histories);
            // 0.03 asks for 30 of the 1,000 histories; 0.0 asks for nothing and leaves only the
            // printed figure.
            EXPECT_GE(flagged[w], histories * c.atLeast[w]) << c.name << " within " << within[w];
        }
    }
}

} // namespace
} // namespace orvane::backtest
