#pragma once

// The three roads derived from the Big road, and what each would add after the next hand.

#include "big_road.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::roads {

// Each road compares a new Big road entry with the column one, two or three columns back.
enum class DerivedRoad { BigEyeBoy = 1, SmallRoad = 2, CockroachPig = 3 };
inline constexpr std::array<DerivedRoad, 3> derivedRoadKinds{DerivedRoad::BigEyeBoy, DerivedRoad::SmallRoad,
                                                             DerivedRoad::CockroachPig};

// Red where the Big road repeats the pattern of the column looked back to, blue where it breaks it.
enum class Mark { Red, Blue };

// "bigEyeBoy", "smallRoad", "cockroachPig".
std::string_view derivedRoadKey(DerivedRoad road);
// "red", "blue".
std::string_view markName(Mark mark);

// The road's entries, oldest first, from the Big road's run lengths.
std::vector<Mark> derivedMarks(const std::vector<int>& runLengths, DerivedRoad road);

// The entry the road would add if the next hand went to `next`; nothing when it would add none.
std::optional<Mark> nextMark(const BigRoad& bigRoad, Side next, DerivedRoad road);

struct DerivedCell {
    GridPos pos;
    Mark mark = Mark::Red;
};

// The entries placed like the Big road: a new column when the colour changes, six rows down.
std::vector<DerivedCell> placeMarks(const std::vector<Mark>& marks);

// All three roads of a Big road with both previews, in derivedRoadKinds order.
struct DerivedRoads {
    std::array<std::vector<Mark>, 3> marks;
    std::array<std::optional<Mark>, 3> afterBanker;
    std::array<std::optional<Mark>, 3> afterPlayer;
};

DerivedRoads derivedRoads(const BigRoad& bigRoad);

} // namespace orvane::roads
