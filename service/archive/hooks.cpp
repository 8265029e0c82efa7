#include "archive.hpp"

#include "engine/engine.hpp"
#include "reader/road_store.hpp"
#include "reader/tables.hpp"

#include "roads/tie_marks.hpp"

namespace orvane::archive {

namespace {

Outcomes lettersOf(const road::Road& road) {
    Outcomes out;
    out.reserve(road.size());
    for (const auto& record : road)
        out += road::outcomeLetter(record);
    return out;
}

// The road with the ties the table drew on it, in the order dealt; none before its tie marks were read.
std::optional<Outcomes> dealtOf(const road::Road& road, const road::TableReading& reading) {
    if (!reading.tiesRead) return std::nullopt;
    Outcomes hands;
    std::vector<roads::CellName> cells;
    for (const auto& record : road) {
        const std::string letter = road::outcomeLetter(record);
        if (letter.empty()) continue;
        hands += letter;
        cells.push_back({record.DataX, record.DataY});
    }
    std::vector<roads::CellTies> marks;
    marks.reserve(reading.ties.size());
    for (const auto& mark : reading.ties)
        marks.push_back({{mark.DataX, mark.DataY}, mark.Count});
    return roads::dealtLetters(hands, roads::tiesAfterHands(cells, marks));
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
                       source, dealtOf(road, road::tableReading(table)));
        });
    engine::setScoredTurnObserver([](const road::Table& table, std::span<const engine::PredictionHistory> records) {
        recordScoredTurn(table.serial, scoredTurnOf(records));
    });
}

} // namespace orvane::archive
