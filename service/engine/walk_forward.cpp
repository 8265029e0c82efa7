/*
 * Replays a road hand by hand, predicting each hand from the ones before it, and also predicts the
 * hand still to come. walkForward uses one evaluator for both parts, so the work kept for one
 * prefix serves the others. The contrarian rule runs on one group of predictions at a time, after
 * all strategies have given theirs.
 */
#include "walk_forward.hpp"

#include "contrarian.hpp"

namespace orvane::engine {

std::array<std::optional<double>, strategies.size()> nextHandProbabilities(PrefixEvaluator& evaluator, std::size_t n) {
    std::array<std::optional<double>, strategies.size()> p;
    for (std::size_t i = 0; i < strategies.size(); ++i)
        p[i] = evaluator.evaluate(strategies[i], n);
    return p;
}

void scoreTurns(PrefixEvaluator& evaluator, const std::vector<double>& outcomes, std::size_t from,
                std::vector<PredictionHistory>& history) {
    std::vector<PredictionHistory> turn;
    // s is both the prefix length and the index of the hand being scored, so hand s itself stays
    // out of its own prediction. The evaluator must already hold these same outcomes, at least up
    // to s; the list passed here supplies only the actual result.
    for (std::size_t s = from; s < outcomes.size(); ++s) {
        turn.clear();
        for (const auto& strategy : strategies) {
            const auto value = evaluator.evaluate(strategy, s);
            if (!value) continue;
            const double p = *value;
            PredictionHistory h;
            // Turns count from 1, so index 10 is turn 11.
            h.Turn = static_cast<std::int64_t>(s) + 1;
            h.Strategy = std::string(strategy.displayName);
            h.Probabilities = playerProbability(p);
            h.ActualOutcome = outcomes[s] == 1.0 ? "Player" : "Banker";
            h.IsCorrect = h.ActualOutcome == predictedSide(h.Probabilities);
            turn.push_back(std::move(h));
        }
        applyContrarianRuleToHistory(turn);
        history.insert(history.end(), turn.begin(), turn.end());
    }
}

picks::Overall overallPickOf(std::span<const PredictionHistory> turn) {
    std::vector<picks::Prediction> entries;
    entries.reserve(turn.size());
    for (const auto& record : turn)
        entries.push_back({{picks::Side::Banker, record.Probabilities.Banker},
                           {picks::Side::Player, record.Probabilities.Player}});
    return picks::overallPick(entries);
}

WalkForward walkForward(const std::vector<double>& outcomes) {
    WalkForward result;
    PrefixEvaluator evaluator(outcomes, PrefixEvaluator::GaussianProcessMethod::GrowingFactor);
    const std::size_t n = outcomes.size();
    // With fewer than ten hands both lists stay empty. With exactly ten there are next-hand
    // predictions but no scored turn.
    if (n < firstScoredIndex) return result;
    const auto next = nextHandProbabilities(evaluator, n);
    for (std::size_t i = 0; i < strategies.size(); ++i)
        if (next[i])
            result.next.push_back(Prediction{std::string(strategies[i].displayName), playerProbability(*next[i])});
    applyContrarianRuleToNextPredictions(result.next);
    scoreTurns(evaluator, outcomes, firstScoredIndex, result.history);
    return result;
}

} // namespace orvane::engine
