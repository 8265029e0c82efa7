/*
 * Turns two of the strategies around when all records agree on a side, once for the coming hand
 * and once for a hand already played. Both entry points first read the side of every record and
 * only then change any, so a flip cannot affect the test for agreement. The history variant also
 * scores the flipped records again.
 */
#include "contrarian.hpp"

#include "base/log.hpp"
#include "strategies.hpp"

#include <algorithm>

namespace orvane::engine {

namespace {

bool isFlipped(const std::string& strategy) {
    return strategy == splineName || strategy == gaussianProcessName;
}

void flip(ProbabilityPair& p) {
    const double player = p.Player;
    p.Player = 1 - player;
    p.Banker = player;
}

} // namespace

void applyContrarianRuleToNextPredictions(std::vector<Prediction>& predictions) {
    // Counts records, not distinct strategies; it also keeps front() off an empty list.
    if (predictions.size() < 6) return;
    auto side = [](const Prediction& p) { return std::string_view(predictedSide(p.Probabilities)); };
    const auto first = side(predictions.front());
    if (!std::all_of(predictions.begin(), predictions.end(), [&](const Prediction& p) { return side(p) == first; }))
        return;
    log::printf("[SPECIAL_RULE] All strategies agree on next prediction. Applying contrarian rule.");
    for (auto& p : predictions) {
        if (!isFlipped(p.Strategy)) continue;
        log::printf("[SPECIAL_RULE] Flipping prediction for strategy: %s", p.Strategy);
        flip(p.Probabilities);
    }
}

void applyContrarianRuleToHistory(std::vector<PredictionHistory>& turnHistory) {
    if (turnHistory.size() < 6) return;
    auto side = [](const PredictionHistory& h) { return std::string_view(predictedSide(h.Probabilities)); };
    const auto first = side(turnHistory.front());
    if (!std::all_of(turnHistory.begin(), turnHistory.end(),
                     [&](const PredictionHistory& h) { return side(h) == first; }))
        return;
    log::printf("[SPECIAL_RULE] History turn %d: All strategies agreed. Applying contrarian rule.",
                turnHistory.front().Turn);
    for (auto& h : turnHistory) {
        if (!isFlipped(h.Strategy)) continue;
        log::printf("[SPECIAL_RULE] History turn %d: Flipping prediction for strategy: %s", h.Turn, h.Strategy);
        flip(h.Probabilities);
        // Must follow the flip, since the score is taken from the new probabilities.
        h.IsCorrect = h.ActualOutcome == predictedSide(h.Probabilities);
    }
}

} // namespace orvane::engine
