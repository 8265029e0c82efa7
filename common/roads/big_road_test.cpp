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
        // A run longer than six rows turns right along the bottom row (the tail), and is still one run;
        // the next run starts in the column after the long run's first.
        {"BBBBBBBBP", 0, "0,0,B 0,1,B 0,2,B 0,3,B 0,4,B 0,5,B 1,5,B 2,5,B 1,0,P", "8,1"},
        // A run that meets an earlier tail turns right above it.
        {"BBBBBBBPPPPPPB", 0,
         "0,0,B 0,1,B 0,2,B 0,3,B 0,4,B 0,5,B 1,5,B 1,0,P 1,1,P 1,2,P 1,3,P 1,4,P 2,4,P 2,0,B", "7,6,1"},
        {"PPPPPPBT", 0, "0,0,P 0,1,P 0,2,P 0,3,P 0,4,P 0,5,P 1,0,B+1", "6,1"},
    };
    for (const auto& c : cases) {
        const BigRoad road = bigRoad(c.dealt);
        EXPECT_EQ(road.leadingTies, c.leadingTies) << c.dealt;
        EXPECT_EQ(describe(road), c.cells) << c.dealt;
        EXPECT_EQ(joined(road.runLengths), c.runs) << c.dealt;
    }
}

TEST(BigRoad, TheShownCellsGiveTheHandsInDealingOrder) {
    std::mt19937 rng(8);
    std::string dealt;
    for (int i = 0; i < 400; ++i) dealt += "BPBPBPBPT"[rng() % 9];
    dealt += "BBBBBBBBBBBBBBPPPPPPPPPPPPP"; // long runs too
    const BigRoad road = bigRoad(dealt);

    // The page shows its cells column by column, as a reader finds them.
    auto sorted = road.cells;
    std::stable_sort(sorted.begin(), sorted.end(), [](const BigRoadCell& a, const BigRoadCell& b) {
        return a.pos.x != b.pos.x ? a.pos.x < b.pos.x : a.pos.y < b.pos.y;
    });
    std::vector<ShownCell> shown;
    for (const BigRoadCell& c : sorted) shown.push_back({c.pos, c.side});
    const auto order = dealingOrder(shown);
    ASSERT_TRUE(order.has_value());
    std::string read, expected;
    std::set<std::pair<int, int>> positions;
    for (std::size_t i : *order) {
        const ShownCell& c = shown[i];
        read += c.side == Side::Banker ? 'B' : 'P';
        EXPECT_TRUE(positions.insert({c.pos.x, c.pos.y}).second) << "two hands on " << c.pos.x << "," << c.pos.y;
        EXPECT_LT(c.pos.y, roadRows);
    }
    for (char c : dealt)
        if (c != 'T') expected += c;
    EXPECT_EQ(read, expected);
}

std::vector<ShownCell> parseShown(const char* text) {
    std::vector<ShownCell> cells;
    std::string s(text);
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t end = s.find(' ', at);
        if (end == std::string::npos) end = s.size();
        const std::string item = s.substr(at, end - at);
        const auto comma = item.find(',');
        const auto comma2 = item.find(',', comma + 1);
        cells.push_back({{std::stoi(item.substr(0, comma)), std::stoi(item.substr(comma + 1, comma2 - comma - 1))},
                         item.substr(comma2 + 1) == "B" ? Side::Banker : Side::Player});
        at = end + 1;
    }
    return cells;
}

TEST(BigRoad, ShownCellsThatBreakThePlacementHaveNoDealingOrder) {
    const struct {
        const char* shown;
        const char* dealt; // empty: not a Big road
    } cases[] = {
        {"", ""},
        {"0,0,B 0,1,B 1,0,P", "BBP"},
        {"1,0,P 0,1,B 0,0,B", "BBP"}, // any order on the page
        {"0,0,B 0,1,B 0,2,B 0,3,B 0,4,B 0,5,B 1,5,B 2,5,B 1,0,P", "BBBBBBBBP"},
        {"0,0,B 0,1,B 0,2,B 0,3,B 0,4,B 0,5,B 1,5,B 1,0,P 1,1,P 1,2,P 1,3,P 1,4,P 2,4,P 2,0,B", "BBBBBBBPPPPPPB"},
        {"0,0,B 1,0,B", ""},                 // one side in two columns side by side
        {"0,0,B 0,1,P", ""},                 // two sides in one column
        {"0,0,B 0,2,B 1,0,P", ""},           // a hole in a column
        {"1,0,B 1,1,B 2,0,P", ""},           // the first column out of view
        {"0,0,B 0,1,B 1,1,B 1,0,P", ""},     // a tail that turns before the bottom row
        {"0,0,B 0,1,B 0,2,B 0,3,B 0,4,B 0,5,B 1,0,B", ""}, // the old overflow at the top of the next column
        {"0,0,B 0,6,B", ""},                 // a seventh row
        {"0,0,B 0,0,P", ""},                 // two marks on one place
        // The bead plate: every place filled in reading order.
        {"0,0,B 0,1,P 0,2,B 0,3,B 0,4,P 0,5,P 1,0,B 1,1,P", ""},
    };
    for (const auto& c : cases) {
        const auto shown = parseShown(c.shown);
        const auto order = dealingOrder(shown);
        if (std::string(c.dealt).empty() && !shown.empty()) {
            EXPECT_FALSE(order.has_value()) << c.shown;
            continue;
        }
        ASSERT_TRUE(order.has_value()) << c.shown;
        std::string read;
        for (std::size_t i : *order) read += shown[i].side == Side::Banker ? 'B' : 'P';
        EXPECT_EQ(read, c.dealt) << c.shown;
    }
}

} // namespace
} // namespace orvane::roads
