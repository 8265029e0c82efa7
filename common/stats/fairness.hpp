#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Whether a table's dealt hands look like a fair eight-deck shoe, checked so that it may be read
// after every hand for the product's whole life: each test is a mixture likelihood ratio against
// fair dealing, and an alarm is raised only when it passes its share of the budget (Ville's
// inequality bounds the chance that fair dealing ever gets there).
namespace orvane::stats {

// Banker's share of the hands that are not ties, from the exact odds of the eight-deck game
// (Banker 45.86 %, Player 44.62 %, tie 9.52 %). The road holds no ties, so they are not tested.
inline constexpr double fairBankerShare = 45.86 / (45.86 + 44.62);

// The lifetime chance of any false alarm in any view; shared out as the verdicts' budget is.
inline constexpr double fairnessErrorRate = 0.05;
double fairnessViewErrorRate(bool allTables, std::uint64_t tableRank);

// A shoe counts for the longest-streak test only when it has at least this many Player and Banker
// hands: the longest streak of a shoe cut short is shorter for that reason alone.
inline constexpr std::size_t completeShoeHands = 60;
// Longest streak of one side in a complete shoe: 4 or less, 5, …, 11, 12 or more.
inline constexpr int shortestStreakBucket = 4;
inline constexpr std::size_t streakBuckets = 9;
// The share of complete fairly dealt shoes in each bucket, from 20,000 shoes dealt by the dealing
// rules (checked against other dealt shoes by the fairness simulation test).
extern const std::array<double, streakBuckets> fairLongestStreak;

// What the tests need of the hands dealt so far.
struct DealtCounts {
    std::uint64_t banker = 0;
    std::uint64_t player = 0;
    // Consecutive Player and Banker hands within a shoe.
    std::uint64_t bankerThenBanker = 0;
    std::uint64_t bankerThenPlayer = 0;
    std::uint64_t playerThenPlayer = 0;
    std::uint64_t playerThenBanker = 0;
    std::array<std::uint64_t, streakBuckets> longestStreak{}; // complete shoes by bucket
};

// Adds one shoe's road ("P" and "B", anything else skipped).
void addShoe(DealtCounts& counts, std::string_view outcomes);

enum class FairnessState { TooFew, Fair, Departs };
// "tooFew", "fair", "departs".
std::string_view fairnessStateName(FairnessState state);

struct FairnessTest {
    std::string_view name;  // "shares", "runs", "longestStreak"
    double statistic = 0;   // log of the mixture likelihood ratio against fair dealing
    double threshold = 0;   // the statistic at which it alarms
    double departure = 0;   // observed minus fair: Banker share, repeat share, mean longest streak
    FairnessState state = FairnessState::TooFew;
};

struct Fairness {
    std::array<FairnessTest, 3> tests;
    FairnessState state = FairnessState::TooFew; // departs when any test does
};

// The three tests on one view's counts, each on a third of the view's share.
Fairness judgeFairness(const DealtCounts& counts, double viewErrorRate);

// One line for the dashboard: that the results look like fair dealing, or which test departs and by
// how much, or that there are too few hands yet.
std::string fairnessLine(const Fairness& fairness);

} // namespace orvane::stats
