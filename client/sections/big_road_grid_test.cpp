/*
 * Checks the grid rules, the colours and the scroll arithmetic without opening a window. The
 * placement cases build a grid from outcome words and compare it, drawn as text by picture, with
 * six expected lines, so a failure shows the whole layout. The remaining tests call the helper
 * functions directly with small tables of inputs and results.
 */
#include "sections/big_road_grid.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tivra {
namespace {

// One more than the six rows, so the last hand has to turn right.
const QStringList sevenBankers{"Banker", "Banker", "Banker", "Banker", "Banker", "Banker", "Banker"};

// Renders a grid as six lines, one letter per place: P, B, U (grey), T<count> for a tie mark, '.' empty.
std::vector<std::string> picture(const BigRoadGrid& grid)
{
    std::vector<std::string> lines;
    for (const auto& row : grid) {
        std::string line;
        for (const auto& cell : row) {
            // The order of the tests matters: the colour may be read only once the place is known
            // to be filled, and the text is tried before the colours. A place with ties therefore
            // shows its count instead of its side's letter: "21" is a hand with two ties beside a
            // hand with one.
            if (!cell.filled())
                line += '.';
            else if (!cell.text.isEmpty())
                line += cell.text.toStdString();
            else if (*cell.colour == playerColour)
                line += 'P';
            else if (*cell.colour == bankerColour)
                line += 'B';
            else if (*cell.colour == unknownColour)
                line += 'U';
            else if (*cell.colour == tieColour)
                line += cell.text.toStdString();
            else
                line += '?';
        }
        lines.push_back(line);
    }
    return lines;
}

// One placement case; the name also becomes part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct GridCase {
    const char* name;
    QStringList outcomes;
    // Six strings from the top row down, each as long as the grid is wide, with dots for the empty
    // places.
    std::vector<std::string> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.name;
}


class GridBuilding : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridBuilding, PlacesEveryHand)
{
    const BigRoadGrid grid = buildBigRoadGrid(GetParam().outcomes);
    // Stops the test here on a wrong row count, because the loop below reads the first row.
    ASSERT_EQ(grid.size(), bigRoadRows);
    for (const auto& row : grid)
        EXPECT_EQ(row.size(), grid.first().size()) << "rows must form a rectangle";
    EXPECT_EQ(picture(grid), GetParam().expected);
}

// In tailAboveTail the seventh Banker sits in row 5 of column 1. The six Players start at the top
// of that same column, find only rows 0 to 4 free, and the sixth moves to row 4 of column 2. The
// last Banker then opens column 2, one after the column where the Players began, not after the end
// of their tail. runAfterOverflow shows the same rule with a single tail.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridBuilding,
    ::testing::Values(
        GridCase{"empty", {}, {".", ".", ".", ".", ".", "."}},
        GridCase{"sevenBankers", sevenBankers, {"B.", "B.", "B.", "B.", "B.", "BB"}},
        GridCase{"playerBankerPlayer", {"Player", "Banker", "Player"}, {"PBP", "...", "...", "...", "...", "..."}},
        GridCase{"runs", {"Player", "Player", "Banker", "Banker", "Banker", "Player"},
                 {"PBP", "PB.", ".B.", "...", "...", "..."}},
        GridCase{"onlyTies", {"Tie", "Tie", "Tie"}, {".", ".", ".", ".", ".", "."}},
        // Ties mark the place of the hand they followed and count up on it; a leading tie marks nothing.
        GridCase{"tieCounts", {"Tie", "Banker", "Tie", "Tie", "Banker", "Player", "Tie"},
                 {"21", "B.", "..", "..", "..", ".."}},
        GridCase{"tieDoesNotBreakRun", {"Player", "Tie", "Player", "Banker"}, {"1B", "P.", "..", "..", "..", ".."}},
        GridCase{"tieOnOverflowColumn", {"Banker", "Banker", "Banker", "Banker", "Banker", "Banker", "Banker", "Tie"},
                 {"B.", "B.", "B.", "B.", "B.", "B1"}},
        GridCase{"unknownInGrey", {"Player", "Unknown", "Unknown", "Banker"},
                 {"PUB", ".U.", "...", "...", "...", "..."}},
        GridCase{"runAfterOverflow", {"Player", "Player", "Player", "Player", "Player", "Player", "Player", "Banker"},
                 {"PB", "P.", "P.", "P.", "P.", "PP"}},
        // A run that meets an earlier tail turns right above it.
        GridCase{"tailAboveTail",
                 {"Banker", "Banker", "Banker", "Banker", "Banker", "Banker", "Banker", "Player", "Player", "Player",
                  "Player", "Player", "Player", "Banker"},
                 {"BPB", "BP.", "BP.", "BP.", "BPP", "BB."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultColours, ByOutcomeWordIgnoringCase)
{
    // Differs from all the colour constants, so a border equal to it can only be the divider
    // handed through.
    const QColor divider(0x11, 0x22, 0x33);
    struct Row {
        QString outcome;
        QColor fill;
        QColor border;
    };
    const Row rows[] = {
        {"Player", playerColour, playerBorderColour}, {"player", playerColour, playerBorderColour},
        {"BANKER", bankerColour, bankerBorderColour}, {"Tie", tieColour, tieBorderColour},
        {"Unknown", unknownColour, divider},          {"", unknownColour, divider},
    };
    // The border is derived from the fill, so each row checks both steps for the same word.
    for (const auto& row : rows) {
        EXPECT_EQ(getResultColor(row.outcome), row.fill) << row.outcome.toStdString();
        EXPECT_EQ(getResultBorderColor(row.outcome, divider), row.border) << row.outcome.toStdString();
    }
    // The table above compares with the constants themselves and would follow a change to them;
    // these lines pin the actual values.
    EXPECT_EQ(getResultColor("Player").rgba(), 0xFF1E88E5u);
    EXPECT_EQ(getResultColor("Banker").rgba(), 0xFFE53935u);
    EXPECT_EQ(getResultColor("Unknown").rgba(), 0xFFBDBDBDu);
}

TEST(ResultsEqual, ComparesLengthAndEveryOutcome)
{
    EXPECT_TRUE(areResultsEqual({}, {}));
    EXPECT_TRUE(areResultsEqual({"Player", "Banker"}, {"Player", "Banker"}));
    // The shorter list is a prefix of the longer one, so only the length tells them apart.
    EXPECT_FALSE(areResultsEqual({"Player", "Banker"}, {"Player"}));
    EXPECT_FALSE(areResultsEqual({"Player", "Banker"}, {"Player", "Tie"}));
}

TEST(UsedColumns, StopsAtFirstEmptyColumnAfterFilledOnes)
{
    EXPECT_EQ(usedColumns(buildBigRoadGrid({})), 1);
    // A tie with no hand before it fills nothing, so the minimum of 1 applies just as for an empty
    // list.
    EXPECT_EQ(usedColumns(buildBigRoadGrid({"Tie"})), 1);
    EXPECT_EQ(usedColumns(buildBigRoadGrid(sevenBankers)), 2);

    // Four alternating hands fill columns 0 to 3. With column 1 cleared, columns 2 and 3 lie
    // beyond the gap and are not counted, which leaves 1.
    BigRoadGrid gapped = buildBigRoadGrid({"Player", "Banker", "Player", "Banker"});
    for (auto& row : gapped)
        row[1] = BigRoadCell{};
    EXPECT_EQ(usedColumns(gapped), 1);
}

// Widths of 1200 reach the 80-pixel cap, while 150 and 60 use a third of the window. The rows with
// 5 and 6 columns stand on either side of the point where scrolling begins.
TEST(ScrollTarget, Table)
{
    struct Row {
        int columns;
        double screenWidth;
        double offset;
    };
    const Row rows[] = {
        {30, 1200, 416},  // 30 × 16 − 80 + 16
        {5, 1200, 0},     // 5 × 16 = 80 is not beyond the 80 visible pixels
        {6, 1200, 32},    // 96 − 80 + 16
        {1, 1200, 0},
        {30, 150, 446},   // a third of 150 is 50: 480 − 50 + 16
        {2, 60, 28},      // v = 20: 32 − 20 + 16
    };
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(scrollTargetOffset(row.columns, row.screenWidth), row.offset) << row.columns << " columns, width " << row.screenWidth;
}

} // namespace
} // namespace tivra
