#pragma once

// Where each hand goes on the Big road.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::roads {

inline constexpr int roadRows = 6;

enum class Side { Player, Banker };

struct GridPos {
    int x = 0;
    int y = 0;
    friend bool operator==(const GridPos&, const GridPos&) = default;
};

struct BigRoadCell {
    GridPos pos;
    Side side = Side::Banker;
    int ties = 0; // ties dealt after this hand, before the next Player or Banker win
};

struct BigRoad {
    int leadingTies = 0; // ties dealt before the shoe's first Player or Banker win
    std::vector<BigRoadCell> cells;
    // Hands in each run of one side, in order. A run longer than its column is one run here however it
    // is drawn (its tail turns right): the derived roads count it as one column.
    std::vector<int> runLengths;
};

// The road of a shoe given as outcome letters, oldest first: "P" and "B" are wins, "T" a tie, in either
// case; any other letter is not a hand and is skipped.
BigRoad bigRoad(std::string_view letters);

// Places runs of one kind of entry like the Big road: each run starts at the top of the column after
// the previous run's first column and goes down; where it meets the bottom row or a place already
// taken it turns right and goes on along that row (the tail). One position per entry, in order.
std::vector<GridPos> placeRuns(const std::vector<int>& runLengths);

// A cell of a road as a page shows it: its place and its side.
struct ShownCell {
    GridPos pos;
    Side side = Side::Banker;
};

// The order in which the shown cells were dealt (indexes into cells), when they are a Big road as
// placeRuns lays one out from its first column: runs alternate sides, and every cell lies where the
// placement puts it. Nothing when they are not such a road (another board's marks, a road whose oldest
// columns are out of view, a mark misread).
std::optional<std::vector<std::size_t>> dealingOrder(const std::vector<ShownCell>& cells);

} // namespace orvane::roads
