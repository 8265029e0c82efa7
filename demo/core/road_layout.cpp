/*
 * Turns a shoe's outcomes into scoreboard cells. bigRoad collects cells and run lengths side by
 * side, and run lengths are all that derivedRoad needs. Both build a flat sequence with its runs
 * first and then let placeRuns give the grid positions, so the runs must add up to exactly the
 * number of cells.
 */
#include "road_layout.hpp"

namespace orvane::demo {
namespace {

std::vector<GridPos> placeRuns(const std::vector<int>& runLengths) {
    std::vector<GridPos> positions;
    int column = 0;
    for (int length : runLengths) {
        for (int i = 0; i < length; ++i) positions.push_back({column + i / roadRows, i % roadRows});
        // Rounds up to whole columns: a run of 8 takes (8 + 5) / 6 = 2, a run of 6 takes one.
        column += (length + roadRows - 1) / roadRows;
    }
    return positions;
}

} // namespace

BigRoad bigRoad(const std::vector<Outcome>& outcomes) {
    BigRoad road;
    std::vector<Outcome> sides;
    for (Outcome o : outcomes) {
        if (o == Outcome::Tie) {
            if (road.cells.empty())
                ++road.leadingTies;
            else
                ++road.cells.back().ties;
            // A tie never reaches sides, so B, T, B stays one run of two.
            continue;
        }
        if (sides.empty() || sides.back() != o)
            road.runLengths.push_back(1);
        else
            ++road.runLengths.back();
        sides.push_back(o);
        road.cells.push_back({{}, o, 0});
    }
    const auto positions = placeRuns(road.runLengths);
    for (std::size_t i = 0; i < road.cells.size(); ++i) road.cells[i].pos = positions[i];
    return road;
}

std::vector<DerivedCell> derivedRoad(const std::vector<int>& runLengths, DerivedRoad road) {
    const int back = static_cast<int>(road);
    std::vector<bool> marks;
    const int columns = static_cast<int>(runLengths.size());
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < runLengths[c]; ++r) {
            if (r == 0) {
                // A new column: red when the two columns before it, `back` apart, are equally deep.
                if (c < back + 1) continue;
                marks.push_back(runLengths[c - 1] == runLengths[c - 1 - back]);
            } else {
                // Going down: blue only when the column `back` to the left ended just above this row.
                if (c < back) continue;
                // Rows count from 0, so a column of length r has its last cell at r - 1. In runs
                // 2, 1, 3 with back 1, the third column compares length 1 with r = 1 (blue), then
                // with r = 2 (red).
                marks.push_back(runLengths[c - back] != r);
            }
        }
    }
    std::vector<int> runs;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (i == 0 || marks[i] != marks[i - 1])
            runs.push_back(1);
        else
            ++runs.back();
    }
    const auto positions = placeRuns(runs);
    std::vector<DerivedCell> cells;
    for (std::size_t i = 0; i < marks.size(); ++i) cells.push_back({positions[i], marks[i]});
    return cells;
}

} // namespace orvane::demo
