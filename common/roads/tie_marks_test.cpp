#include "roads/tie_marks.hpp"

#include "roads/big_road.hpp"

#include <gtest/gtest.h>

using namespace orvane::roads;

// The marks of a table's road as its page draws them, turned into the order the cards were dealt.
TEST(TieMarks, EachCellsTiesFollowItsHand) {
    struct Case {
        const char* what;
        std::vector<CellName> hands;
        std::string letters;
        std::vector<CellTies> marks;
        std::string dealt;
    };
    const std::vector<CellName> three{{"0", "0"}, {"1", "0"}, {"1", "1"}};
    const std::vector<Case> cases{
        {"no marks", three, "PBB", {}, "PBB"},
        {"one tie after the middle hand", three, "PBB", {{{"1", "0"}, 1}}, "PBTB"},
        {"a count and two marks", three, "PBB", {{{"0", "0"}, 2}, {{"1", "1"}, 3}}, "PTTBBTTT"},
        {"two marks on one cell add up", three, "PBB", {{{"1", "1"}, 1}, {{"1", "1"}, 1}}, "PBBTT"},
        {"a mark on a cell without a hand", three, "PBB", {{{"4", "2"}, 2}}, "PBB"},
        {"a mark counts for the first hand on its cell", {{"0", "0"}, {"0", "0"}}, "PP", {{{"0", "0"}, 1}}, "PTP"},
        {"a count below one counts nothing", three, "PBB", {{{"0", "0"}, -4}}, "PBB"},
    };
    for (const auto& c : cases) {
        const std::string dealt = dealtLetters(c.letters, tiesAfterHands(c.hands, c.marks));
        EXPECT_EQ(dealt, c.dealt) << c.what;
        EXPECT_EQ(handsOf(dealt), c.letters) << c.what;
    }
}

// The dealt letters draw the Big road the table drew: the ties on the cell of the hand before them.
TEST(TieMarks, TheDealtLettersGiveTheRoadsTieCounts) {
    const std::string dealt = dealtLetters("PBBP", {0, 2, 0, 1});
    const BigRoad road = bigRoad(dealt);
    ASSERT_EQ(road.cells.size(), 4u);
    EXPECT_EQ(road.leadingTies, 0);
    std::vector<int> ties;
    for (const auto& cell : road.cells)
        ties.push_back(cell.ties);
    EXPECT_EQ(ties, (std::vector<int>{0, 2, 0, 1}));
}
