#include "archive.hpp"

#include "engine/engine.hpp"
#include "reader/road_store.hpp"
#include "reader/tables.hpp"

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
    road::setRoadObserver(
        [](const road::Table& table, const std::string& id, const road::Road& road, bool newShoe,
           const std::string& source) {
            if (road.empty()) return;
            // The table read window after window keeps the name its window gives it; every other table
            // is named by its id, which tells two windows on one address apart.
            recordRoad(TableKey{table.serial, table.serial == 0 ? std::string() : id}, lettersOf(road), newShoe,
                       source);
        });
    engine::setScoredTurnObserver([](const road::Table& table, std::span<const engine::PredictionHistory> records) {
        recordScoredTurn(table.serial, scoredTurnOf(records));
    });
}

} // namespace orvane::archive
