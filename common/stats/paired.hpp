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

// The rate at which a family of records judged together may call any of them better or worse by
// chance.
inline constexpr double familyErrorRate = 0.05;
// Below this many scored turns a record gets no verdict: a few dozen hands say nothing about an edge
// of a point or two, and an early streak would read as one.
inline constexpr std::uint64_t minimumVerdictTurns = 100;

// A record's turns beside always-Banker's on the same turns.
struct PairedCounts {
    std::uint64_t turns = 0;
    std::uint64_t onlyRecordHit = 0; // the record was right and Banker wrong (a Player pick, Player won)
    std::uint64_t onlyBankerHit = 0; // Banker was right and the record wrong (a Player pick, Banker won)
};

// Score statistic of the difference in hit rate (record minus always-Banker) at zero: positive when
// the record did better. 0 without discordant turns.
double pairedScoreAtZero(const PairedCounts& counts);

// Tango's score interval for the difference of two paired proportions at the normal quantile z:
// every difference the score test at that level does not reject. Its bounds lie in [−1, 1]; it
// excludes 0 exactly when the score test at 0 rejects, so interval and verdict never disagree.
// No turns: [−1, 1].
Interval pairedDifferenceInterval(const PairedCounts& counts, double z = z95);

enum class Verdict { NoEdge, Better, Worse };

// "better", "worse", "noEdge".
std::string_view verdictName(Verdict verdict);

struct VersusBanker {
    bool judged = false;  // false without turns: nothing to report
    double difference = 0; // record's hit rate minus always-Banker's on the same turns
    double low = -1;
    double high = 1;
    Verdict verdict = Verdict::NoEdge;
};

// Judges a family of records together, each against always-Banker on its own turns. The family-wise
// rate of a false "better" or "worse" anywhere is held at `familyErrorRate` by Holm's step-down
// rule over the records with at least minimumVerdictTurns turns; each such record's interval is
// widened to the level Holm applies to it (the step it was rejected at, or the step where the
// rule stopped), so a verdict is given exactly when its interval lies wholly above or below 0.
// Records with fewer turns get the plain 95 % interval and no verdict.
std::vector<VersusBanker> judgeAgainstBanker(std::span<const PairedCounts> family);

} // namespace orvane::stats
