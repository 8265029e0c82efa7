#pragma once

// Where each hand goes on the Big road.

#include <string_view>
#include <vector>

namespace orvane::roads {

inline constexpr int roadRows = 6;

enum class Side { Player, Banker };

// A run longer than the six rows goes on at the top of the next column, so the cells read column by
// column, top to bottom, give the entries in the order they came.
struct GridPos {
    int x = 0;
    int y = 0;
};

struct BigRoadCell {
    GridPos pos;
    Side side = Side::Banker;
    int ties = 0; // ties dealt after this hand, before the next Player or Banker win
};

struct BigRoad {
    int leadingTies = 0; // ties dealt before the shoe's first Player or Banker win
    std::vector<BigRoadCell> cells;
    // Hands in each run of one side, in order. A run longer than six rows is one run here however it
    // is drawn: the derived roads count it as one column.
    std::vector<int> runLengths;
};

// The road of a shoe given as outcome letters, oldest first: "P" and "B" are wins, "T" a tie, in either
// case; any other letter is not a hand and is skipped.
BigRoad bigRoad(std::string_view letters);

// Places runs of one kind of entry like the Big road: a new column for each run, six rows down, an
// overflowing run going on at the top of the next column. One position per entry, in order.
std::vector<GridPos> placeRuns(const std::vector<int>& runLengths);

} // namespace orvane::roads
