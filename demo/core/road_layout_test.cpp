/*
 * Checks the scoreboard layouts by turning cells into short strings and comparing them with
 * expected text. Letters become outcomes, pass through bigRoad and come back through describe,
 * while the derived roads start directly from run lengths. A further test deals a long
 * pseudo-random sequence and checks properties of the positions instead of a fixed picture.
 */
#include "core/road_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace orvane::demo {
namespace {

std::vector<Outcome> outcomes(std::string_view letters) {
    std::vector<Outcome> out;
    // Each letter must be one that outcomeFromLetter knows, since the result is dereferenced at
    // once.
    for (char c : letters) out.push_back(*outcomeFromLetter(c));
    return out;
}

// "x,y,side[+ties]" for every cell, space separated.
std::string describe(const BigRoad& road) {
    std::string s;
    for (const BigRoadCell& c : road.cells) {
        if (!s.empty()) s += ' ';
        s += std::to_string(c.pos.x) + "," + std::to_string(c.pos.y) + "," + outcomeLetter(c.side);
        if (c.ties) s += "+" + std::to_string(c.ties);
    }
    return s;
}

// Gives "x,y,R" for a red cell and "x,y,U" for a blue one, space separated.
std::string describe(const std::vector<DerivedCell>& cells) {
    std::string s;
    for (const DerivedCell& c : cells) {
        if (!s.empty()) s += ' ';
        s += std::to_string(c.pos.x) + "," + std::to_string(c.pos.y) + (c.red ? ",R" : ",U");
    }
    return s;
}

TEST(BigRoad, PlacesEachWinDownItsRunAndTiesOnTheCellBefore) {
    const struct {
        const char* dealt;
        int leadingTies;
        const char* cells;
    } cases[] = {
        {"", 0, ""},
        {"TT", 2, ""},
        {"TTB", 2, "0,0,B"},
        {"BBPT", 0, "0,0,B 0,1,B 1,0,P+1"},
        {"PBPB", 0, "0,0,P 1,0,B 2,0,P 3,0,B"},
        {"BTTTPP", 0, "0,0,B+3 1,0,P 1,1,P"},
        // A run longer than six rows goes on at the top of the next column.
        {"BBBBBBBBP", 0, "0,0,B 0,1,B 0,2,B 0,3,B 0,4,B 0,5,B 1,0,B 1,1,B 2,0,P"},
        {"PPPPPPBT", 0, "0,0,P 0,1,P 0,2,P 0,3,P 0,4,P 0,5,P 1,0,B+1"},
    };
    for (const auto& c : cases) {
        const BigRoad road = bigRoad(outcomes(c.dealt));
        EXPECT_EQ(road.leadingTies, c.leadingTies) << c.dealt;
        EXPECT_EQ(describe(road), c.cells) << c.dealt;
    }
}

TEST(BigRoad, ReadColumnByColumnTheCellsGiveTheHandsInDealingOrder) {
    Rng rng(8);
    std::string dealt;
    // Four B, four P and one T keep the two sides even, and the fixed seed repeats the same
    // sequence on each run.
    for (int i = 0; i < 400; ++i) dealt += "BPBPBPBPT"[uniformBelow(rng, 9)];
    dealt += "BBBBBBBBBBBBBBPPPPPPPPPPPPP"; // long runs too
    const BigRoad road = bigRoad(outcomes(dealt));

    auto sorted = road.cells;
    // Column first, then row, is the reading order. Two cells on one position would keep their
    // dealing order and still pass the string comparison, so the set below looks for them
    // separately.
    std::stable_sort(sorted.begin(), sorted.end(), [](const BigRoadCell& a, const BigRoadCell& b) {
        return a.pos.x != b.pos.x ? a.pos.x < b.pos.x : a.pos.y < b.pos.y;
    });
    std::string read, expected;
    std::set<std::pair<int, int>> positions;
    for (const BigRoadCell& c : sorted) {
        read += outcomeLetter(c.side);
        EXPECT_TRUE(positions.insert({c.pos.x, c.pos.y}).second) << "two hands on " << c.pos.x << "," << c.pos.y;
        EXPECT_LT(c.pos.y, roadRows);
    }
    // Ties have no cell of their own, so they drop out of the expected string.
    for (char c : dealt)
        if (c != 'T') expected += c;
    EXPECT_EQ(read, expected);
}

// Cockroach looks 3 back, so in runs 1, 1, 1, 1, 2 only the fifth column yields marks: its top
// compares the fourth and first lengths, 1 and 1 (red), and its second row finds the second column
// just ended (blue).
TEST(DerivedRoads, CompareEachEntryWithTheColumnsBefore) {
    const struct {
        std::vector<int> runs;
        DerivedRoad road;
        const char* cells;
    } cases[] = {
        {{1}, DerivedRoad::BigEye, ""},
        {{1, 2}, DerivedRoad::BigEye, "0,0,U"},           // starts at the second row of the second column
        {{1, 1, 1}, DerivedRoad::BigEye, "0,0,R"},        // starts at the top of the third column
        {{2, 1, 3}, DerivedRoad::BigEye, "0,0,U 0,1,U 1,0,R"},
        {{2, 1, 3}, DerivedRoad::Small, "0,0,R 1,0,U"},
        {{2, 1, 3}, DerivedRoad::Cockroach, ""},
        {{1, 1, 1, 1, 2}, DerivedRoad::Cockroach, "0,0,R 1,0,U"},
        {{3, 3, 3, 3}, DerivedRoad::BigEye, "0,0,R 0,1,R 0,2,R 0,3,R 0,4,R 0,5,R 1,0,R 1,1,R"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(derivedRoad(c.runs, c.road)), c.cells);
}

} // namespace
} // namespace orvane::demo
