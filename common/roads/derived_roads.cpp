#include "derived_roads.hpp"

namespace orvane::roads {
namespace {

// The entry at `column`, `depth` (both from 0) of the Big road taken as runs; only the columns before
// `column` are read, so the column itself may still be growing. A first row compares the two columns
// before it, `back` apart; a lower row is blue only where the column `back` to the left ended just
// above it. No entry where the column looked back to does not exist.
std::optional<Mark> entryMark(const std::vector<int>& runLengths, std::size_t column, int depth, DerivedRoad road) {
    const auto back = static_cast<std::size_t>(road);
    if (depth == 0) {
        if (column < back + 1) return std::nullopt;
        return runLengths[column - 1] == runLengths[column - 1 - back] ? Mark::Red : Mark::Blue;
    }
    if (column < back) return std::nullopt;
    return runLengths[column - back] == depth ? Mark::Blue : Mark::Red;
}

} // namespace

std::string_view derivedRoadKey(DerivedRoad road) {
    switch (road) {
    case DerivedRoad::BigEyeBoy: return "bigEyeBoy";
    case DerivedRoad::SmallRoad: return "smallRoad";
    case DerivedRoad::CockroachPig: return "cockroachPig";
    }
    return "";
}

std::string_view markName(Mark mark) {
    return mark == Mark::Red ? "red" : "blue";
}

std::vector<Mark> derivedMarks(const std::vector<int>& runLengths, DerivedRoad road) {
    std::vector<Mark> marks;
    for (std::size_t column = 0; column < runLengths.size(); ++column)
        for (int depth = 0; depth < runLengths[column]; ++depth)
            if (auto mark = entryMark(runLengths, column, depth, road)) marks.push_back(*mark);
    return marks;
}

std::optional<Mark> nextMark(const BigRoad& bigRoad, Side next, DerivedRoad road) {
    const auto& runs = bigRoad.runLengths;
    if (runs.empty()) return std::nullopt;
    if (bigRoad.cells.back().side == next) return entryMark(runs, runs.size() - 1, runs.back(), road);
    return entryMark(runs, runs.size(), 0, road);
}

std::vector<DerivedCell> placeMarks(const std::vector<Mark>& marks) {
    std::vector<int> runs;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (i == 0 || marks[i] != marks[i - 1])
            runs.push_back(1);
        else
            ++runs.back();
    }
    const auto positions = placeRuns(runs);
    std::vector<DerivedCell> cells;
    cells.reserve(marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) cells.push_back({positions[i], marks[i]});
    return cells;
}

DerivedRoads derivedRoads(const BigRoad& bigRoad) {
    DerivedRoads out;
    for (std::size_t i = 0; i < derivedRoadKinds.size(); ++i) {
        out.marks[i] = derivedMarks(bigRoad.runLengths, derivedRoadKinds[i]);
        out.afterBanker[i] = nextMark(bigRoad, Side::Banker, derivedRoadKinds[i]);
        out.afterPlayer[i] = nextMark(bigRoad, Side::Player, derivedRoadKinds[i]);
    }
    return out;
}

} // namespace orvane::roads
