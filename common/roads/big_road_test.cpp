#include "roads/big_road.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

namespace orvane::roads {
namespace {

// "x,y,side[+ties]" for every cell, space separated.
std::string describe(const BigRoad& road) {
    std::string s;
    for (const BigRoadCell& c : road.cells) {
        if (!s.empty()) s += ' ';
        s += std::to_string(c.pos.x) + "," + std::to_string(c.pos.y) + "," + (c.side == Side::Banker ? "B" : "P");
        if (c.ties) s += "+" + std::to_string(c.ties);
    }
    return s;
}

std::string joined(const std::vector<int>& numbers) {
    std::string s;
    for (int n : numbers) s += (s.empty() ? "" : ",") + std::to_string(n);
    return s;
}

TEST(BigRoad, PlacesEachWinDownItsRunAndTiesOnTheCellBefore) {
    const struct {
        const char* dealt;
        int leadingTies;
        const char* cells;
        const char* runs;
    } cases[] = {
        {"", 0, "", ""},
        {"TT", 2, "", ""},
        {"TTB", 2, "0,0,B", "1"},
        {"BBPT", 0, "0,0,B 0,1,B 1,0,P+1", "2,1"},
        {"PBPB", 0, "0,0,P 1,0,B 2,0,P 3,0,B", "1,1,1,1"},
        {"BTTTPP", 0, "0,0,B+3 1,0,P 1,1,P", "1,2"},
        {"bpPx?B", 0, "0,0,B 1,0,P 1,1,P 2,0,B", "1,2,1"}, // either case; other letters are no hands
        // A run longer than six rows goes on at the top of the next column, and is still one run.
        {"BBBBBBBBP", 0, "0,0,B 0,1,B 0,2,B 0,3,B 0,4,B 0,5,B 1,0,B 1,1,B 2,0,P", "8,1"},
        {"PPPPPPBT", 0, "0,0,P 0,1,P 0,2,P 0,3,P 0,4,P 0,5,P 1,0,B+1", "6,1"},
    };
    for (const auto& c : cases) {
        const BigRoad road = bigRoad(c.dealt);
        EXPECT_EQ(road.leadingTies, c.leadingTies) << c.dealt;
        EXPECT_EQ(describe(road), c.cells) << c.dealt;
        EXPECT_EQ(joined(road.runLengths), c.runs) << c.dealt;
    }
}

TEST(BigRoad, ReadColumnByColumnTheCellsGiveTheHandsInDealingOrder) {
    std::mt19937 rng(8);
    std::string dealt;
    for (int i = 0; i < 400; ++i) dealt += "BPBPBPBPT"[rng() % 9];
    dealt += "BBBBBBBBBBBBBBPPPPPPPPPPPPP"; // long runs too
    const BigRoad road = bigRoad(dealt);

    auto sorted = road.cells;
    std::stable_sort(sorted.begin(), sorted.end(), [](const BigRoadCell& a, const BigRoadCell& b) {
        return a.pos.x != b.pos.x ? a.pos.x < b.pos.x : a.pos.y < b.pos.y;
    });
    std::string read, expected;
    std::set<std::pair<int, int>> positions;
    for (const BigRoadCell& c : sorted) {
        read += c.side == Side::Banker ? 'B' : 'P';
        EXPECT_TRUE(positions.insert({c.pos.x, c.pos.y}).second) << "two hands on " << c.pos.x << "," << c.pos.y;
        EXPECT_LT(c.pos.y, roadRows);
    }
    for (char c : dealt)
        if (c != 'T') expected += c;
    EXPECT_EQ(read, expected);
}

} // namespace
} // namespace orvane::roads
