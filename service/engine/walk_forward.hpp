#pragma once

#include "records.hpp"
#include "strategies.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// The walk-forward scoring of a road, apart from the pipeline's cache, locks and log: what the
// service computes for a road is computed here, and the pipeline and the backtest both call it.
namespace orvane::engine {

inline constexpr std::size_t firstScoredIndex = 10; // the eleventh hand is the first scored

// Every strategy on all n outcomes, for the hand after them, in table order and before the
// contrarian rule; none for a strategy that cannot predict.
std::array<std::optional<double>, strategies.size()> nextHandProbabilities(PrefixEvaluator& evaluator, std::size_t n);

// Scores the hands with indexes from..n−1, each against the strategies run on the outcomes before
// it, and appends the turns to `history`, each turn after the contrarian rule. A logistic or
// Gaussian-process value of 0 is taken for a failed model and left out of its turn.
void scoreTurns(PrefixEvaluator& evaluator, const std::vector<double>& outcomes, std::size_t from,
                std::vector<PredictionHistory>& history);

// A whole road as the pipeline computes it when it sees the road for the first time in a shoe: the
// next-hand predictions (after the contrarian rule), then every hand from the eleventh scored.
// outcomes: 1.0 Player, 0.0 Banker. `draws` feeds the logistic strategy's starting weights.
struct WalkForward {
    std::vector<Prediction> next;
    std::vector<PredictionHistory> history;
};

WalkForward walkForward(const std::vector<double>& outcomes, NormalDraws draws = drawStandardNormals);

} // namespace orvane::engine
