#pragma once

// Where each hand goes on the table's scoreboard: the Big road and the three roads derived from it.

#include "dealing/cards.hpp"

#include <vector>

namespace orvane::demo {

using namespace dealing;

inline constexpr int roadRows = 6;

// A run longer than the six rows goes on at the top of the next column, so the cells read column by
// column, top to bottom, give the hands in the order they were dealt.
struct GridPos {
    int x = 0;
    int y = 0;
};

struct BigRoadCell {
    GridPos pos;
    Outcome side = Outcome::Banker; // Player or Banker; ties only mark cells
    int ties = 0;                   // ties dealt after this hand, before the next Player or Banker win
};

struct BigRoad {
    int leadingTies = 0; // ties dealt before the shoe's first Player or Banker win
    std::vector<BigRoadCell> cells;
    std::vector<int> runLengths; // hands in each run of one winner, in order
};

BigRoad bigRoad(const std::vector<Outcome>& outcomes);

// The derived roads compare each new Big road entry with the run one, two or three columns back.
enum class DerivedRoad { BigEye = 1, Small = 2, Cockroach = 3 };

struct DerivedCell {
    GridPos pos;
    bool red = false; // red for a repeating pattern, blue for a broken one
};

std::vector<DerivedCell> derivedRoad(const std::vector<int>& runLengths, DerivedRoad road);

} // namespace orvane::demo
