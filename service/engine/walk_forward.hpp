#pragma once

#include "picks/overall_pick.hpp"
#include "records.hpp"
#include "strategies.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// The walk-forward scoring of a road, apart from the pipeline's cache, locks and log: what the
// service computes for a road is computed here, and the pipeline and the backtest both call it.
namespace orvane::engine {

inline constexpr std::size_t firstScoredIndex = 10; // the eleventh hand is the first scored

// Every strategy on all n outcomes, for the hand after them, in table order and before the
// contrarian rule; none for a strategy that cannot predict.
std::array<std::optional<double>, strategies.size()> nextHandProbabilities(PrefixEvaluator& evaluator, std::size_t n);

// Scores the hands with indexes from..n−1, each against the strategies run on the outcomes before
// it, and appends the turns to `history`, each turn after the contrarian rule. A strategy that gives
// no prediction (a Gaussian-process fit that failed) is left out of its turn; every value it gives,
// 0 and 1 included, is scored.
void scoreTurns(PrefixEvaluator& evaluator, const std::vector<double>& outcomes, std::size_t from,
                std::vector<PredictionHistory>& history);

// A whole road as the pipeline computes it when it sees the road for the first time in a shoe: the
// next-hand predictions (after the contrarian rule), then every hand from the eleventh scored.
// outcomes: 1.0 Player, 0.0 Banker.
struct WalkForward {
    std::vector<Prediction> next;
    std::vector<PredictionHistory> history;
};

// The overall pick of one scored turn's records, by the dashboard's rule over the probabilities as
// the answer carries them (Banker before Player).
picks::Overall overallPickOf(std::span<const PredictionHistory> turn);

WalkForward walkForward(const std::vector<double>& outcomes);

} // namespace orvane::engine
