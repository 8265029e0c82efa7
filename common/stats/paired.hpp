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

// The mixture behind the verdict weighs leans λ of the lead per differing turn as a normal law
// centred here, with this precision, kept to λ ≥ 0. A record three points better than Banker leads
// by about 0.06 per differing turn and first clears the boundary near 5,000 differing turns (10,000
// turns); the lean that makes the boundary narrowest there, √(2·log(1/α)/5000) at the levels the
// views use, is about 0.045. A spread of ±0.01 keeps the boundary near its narrowest from a few
// thousand to a few tens of thousands of differing turns, and every λ > 0 keeps some weight, so the
// verdict stays valid and any edge is found in the end.
inline constexpr double verdictMixtureCentre = 0.045;
inline constexpr double verdictMixturePrecision = 10000;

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
// ever leads by that much, however often it is looked at, is at most `sideErrorRate` (a normal
// mixture over λ ≥ 0 of exp(λ·lead − λ²·differing/2), bounded by Ville's inequality; valid for ±1
// steps at any count, no large-sample approximation). Infinite for a rate of 0.
double verdictBoundary(std::uint64_t differing, double sideErrorRate);

// Each direction's chance, over every look, of a verdict where the record has no such edge.
struct SideErrorRates {
    double better = 0;
    double worse = 0;
};

// One record against always-Banker. The interval is the confidence sequence for the difference on
// the turns the record differed on, its low end at the "better" rate and its high end at the "worse"
// one; a verdict is given exactly when it lies wholly above or below 0.
VersusBanker judgeAgainstBanker(const PairedCounts& counts, SideErrorRates rates);

} // namespace orvane::stats
