#pragma once

#include "stats/wilson.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A record judged against always betting Banker on the same turns. Both are scored on every one of
// the record's turns, so the comparison is paired: only the turns where exactly one of them was right
// carry information, and the baseline's own luck is part of the comparison.
namespace orvane::stats {

// Below this many scored turns, or this many turns on which the record bet otherwise than Banker, a
// record gets no verdict ("tooFew"): a few dozen hands say nothing about an edge of a point or two.
inline constexpr std::uint64_t minimumVerdictTurns = 100;
inline constexpr std::uint64_t minimumDifferingTurns = 30;

// The spread of the mixture behind the verdict, in differing turns: the verdict is sharpest for a
// record that has differed from Banker on a few thousand turns, where an edge of about three points
// first becomes visible, and stays valid at every other count.
inline constexpr double verdictMixtureSpread = 300;

// A record's turns beside always-Banker's on the same turns.
struct PairedCounts {
    std::uint64_t turns = 0;
    std::uint64_t onlyRecordHit = 0; // the record was right and Banker wrong (a Player pick, Player won)
    std::uint64_t onlyBankerHit = 0; // Banker was right and the record wrong (a Player pick, Banker won)
};

// Score statistic of the difference in hit rate (record minus always-Banker) at zero: positive when
// the record did better. 0 without discordant turns.
double pairedScoreAtZero(const PairedCounts& counts);

// Tango's score interval for the difference of two paired proportions at the normal quantile z,
// right for one look at a fixed number of turns. Its bounds lie in [−1, 1]. No turns: [−1, 1].
Interval pairedDifferenceInterval(const PairedCounts& counts, double z = z95);

enum class Verdict { TooFew, NoEdge, Better, Worse };

// "tooFew", "better", "worse", "noEdge".
std::string_view verdictName(Verdict verdict);

struct VersusBanker {
    bool judged = false;   // false without turns: nothing to report
    double difference = 0; // record's hit rate minus always-Banker's on the same turns
    double low = -1;
    double high = 1;
    Verdict verdict = Verdict::TooFew;
};

// How far the wins on differing turns (record's minus Banker's) must lead after `differing` such
// turns before a one-sided verdict is given at `sideErrorRate`. The chance that a record with no edge
// ever leads by that much, however often it is looked at, is at most `sideErrorRate` (a one-sided
// normal mixture of the likelihood ratio, bounded by Ville's inequality; exact for ±1 steps, no
// large-sample approximation). Infinite for a rate of 0.
double verdictBoundary(std::uint64_t differing, double sideErrorRate);

// One record against always-Banker, each direction ("better", "worse") held at `sideErrorRate` over
// every look. The interval is the confidence sequence for the difference on the turns the record
// differed on; a verdict is given exactly when it lies wholly above or below 0.
VersusBanker judgeAgainstBanker(const PairedCounts& counts, double sideErrorRate);

} // namespace orvane::stats
