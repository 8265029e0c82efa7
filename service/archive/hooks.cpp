#include "archive.hpp"

#include "engine/engine.hpp"
#include "reader/road_store.hpp"

namespace orvane::archive {

namespace {

Outcomes lettersOf(const road::Road& road) {
    Outcomes out;
    out.reserve(road.size());
    for (const auto& record : road)
        out += road::outcomeLetter(record);
    return out;
}

ScoredTurn scoredTurnOf(std::span<const engine::PredictionHistory> records) {
    ScoredTurn turn;
    turn.turn = records.front().Turn;
    turn.actual = records.front().ActualOutcome;
    turn.predictions.reserve(records.size());
    for (const auto& r : records)
        turn.predictions.push_back(
            {r.Strategy, r.Probabilities.Player, engine::predictedSide(r.Probabilities), r.IsCorrect,
             r.Probabilities.Banker});
    return turn;
}

} // namespace

void installArchiveHooks() {
    road::setRoadObserver([](const road::Road& road, bool newShoe, const std::string& source) {
        if (road.empty()) return;
        recordRoad(lettersOf(road), newShoe, source);
    });
    engine::setScoredTurnObserver(
        [](std::span<const engine::PredictionHistory> records) { recordScoredTurn(scoredTurnOf(records)); });
}

} // namespace orvane::archive
