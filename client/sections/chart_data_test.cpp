/*
 * Checks the chart calculations on small hand-made outcome lists whose results can be worked out
 * on paper. Sequences from two small builders or literal lists go through the share and run
 * functions, and the resulting points, columns and texts are compared with exact values. The cases
 * gather around the limits: nine against ten hands, windows of nothing but ties, runs left open at
 * the end and counts just above an axis step.
 */
#include "sections/chart_data.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tivra {
namespace {

QStringList repeat(const QString& outcome, int times)
{
    QStringList list;
    for (int i = 0; i < times; ++i)
        list.append(outcome);
    return list;
}

// P B B P B T P B P B ... a fixed, mixed sequence of the given length.
QStringList mixed(int n)
{
    // One tie in seven entries means that ten hands in a row hold at most two ties, so no window
    // is empty and n hands give n - 9 points.
    const QStringList pattern{"Player", "Banker", "Banker", "Player", "Banker", "Tie", "Player"};
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(pattern[i % pattern.size()]);
    return list;
}

TEST(GameFlow, PointCountsAndLabelSteps)
{
    struct Row {
        int results;
        qsizetype points;
        int step;
    };
    // 29 and 30 hands give 20 and 21 points, the two sides of the threshold in gameFlowLabelStep;
    // both yield 5 because 21 / 4 is 5 in whole numbers. With 40 hands, 31 / 4 gives 7.
    const Row rows[] = {{10, 1, 5}, {29, 20, 5}, {30, 21, 5}, {40, 31, 7}, {600, 591, 147}};
    for (const auto& row : rows) {
        const auto data = prepareGameFlowData(mixed(row.results));
        // The size is asserted, not just expected, because first() and last() below need a list
        // that is not empty.
        ASSERT_EQ(data.value("Player").size(), row.points) << row.results;
        ASSERT_EQ(data.value("Banker").size(), row.points) << row.results;
        EXPECT_EQ(gameFlowLabelStep(static_cast<int>(data.value("Player").size())), row.step) << row.results;
        EXPECT_EQ(data.value("Player").first().x, 9);
        EXPECT_EQ(data.value("Player").last().x, row.results - 1);
    }
}

TEST(GameFlow, FewerThanTenResultsGiveAnEmptyMap)
{
    // Nine is the largest count that still gives nothing.
    EXPECT_TRUE(prepareGameFlowData(mixed(9)).isEmpty());
    EXPECT_TRUE(prepareGameFlowData({}).isEmpty());
}

TEST(GameFlow, SharesOverTheTenHandWindowLeaveTiesOut)
{
    // Ten Bankers: one point, Player 0 and Banker 100.
    auto data = prepareGameFlowData(repeat("Banker", 10));
    ASSERT_EQ(data.value("Player").size(), 1);
    // x is the zero-based index of the window's last hand, so the tenth hand is 9.
    EXPECT_EQ(data.value("Player")[0], (ChartDataNumeric{9, 0}));
    EXPECT_EQ(data.value("Banker")[0], (ChartDataNumeric{9, 100}));

    // Window of 3 Player, 1 Banker, 6 ties/unknown: shares of the 4 counted hands.
    QStringList list{"Player", "Tie", "Player", "Unknown", "Banker", "Tie", "Player", "Tie", "Tie", "Tie"};
    data = prepareGameFlowData(list);
    // 3 of 4 counted hands is 75 percent; dividing by all ten would give 30.
    EXPECT_EQ(data.value("Player")[0], (ChartDataNumeric{9, 75}));
    EXPECT_EQ(data.value("Banker")[0], (ChartDataNumeric{9, 25}));

    // The window slides: the 11th hand drops the first Player.
    list.append("Banker");
    data = prepareGameFlowData(list);
    // The second window covers indexes 1 to 10, with Players at 2 and 6 and Bankers at 4 and 10,
    // so each side has 2 of 4.
    ASSERT_EQ(data.value("Player").size(), 2);
    EXPECT_EQ(data.value("Player")[1], (ChartDataNumeric{10, 50}));
    EXPECT_EQ(data.value("Banker")[1], (ChartDataNumeric{10, 50}));
}

TEST(GameFlow, AWindowOfOnlyTiesGivesNoPoint)
{
    // The window ending at index 9 holds ties only and is skipped. The next one holds nine ties
    // and one Player, so the first point has x = 10.
    QStringList list = repeat("Tie", 10);
    list.append("Player");
    const auto data = prepareGameFlowData(list);
    ASSERT_EQ(data.value("Player").size(), 1);
    EXPECT_EQ(data.value("Player")[0], (ChartDataNumeric{10, 100}));
    EXPECT_EQ(data.value("Banker")[0], (ChartDataNumeric{10, 0}));
}

using Runs = std::map<int, int>;

// One outcome list with the expected map of run length to number of runs for each side.
struct StreakCase {
    const char* name;
    QStringList outcomes;
    Runs player;
    Runs banker;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StreakCase& c, std::ostream* os)
{
    *os << c.name;
}


class Streaks : public ::testing::TestWithParam<StreakCase> {};

// Counts the same list once for each side, since calculateStreaks follows a single target at a
// time.
TEST_P(Streaks, CountsRunsByLength)
{
    EXPECT_EQ(calculateStreaks("Player", GetParam().outcomes), GetParam().player);
    EXPECT_EQ(calculateStreaks("Banker", GetParam().outcomes), GetParam().banker);
}

// The closing lambda makes each case name part of the test name, so names must be unique and free
// of spaces. In "unknownEndsRun" the unknown hand splits the Bankers into runs of 1 and 2, whereas
// the tie in "tieKeepsRun" leaves one Player run of 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Streaks,
    ::testing::Values(StreakCase{"empty", {}, {}, {}},
                    StreakCase{"tieKeepsRun", {"Player", "Tie", "Player", "Banker"}, {{2, 1}}, {{1, 1}}},
                    StreakCase{"tenBankers", repeat("Banker", 10), {}, {{10, 1}}},
                    StreakCase{"unknownEndsRun", {"Banker", "Unknown", "Banker", "Banker"}, {}, {{1, 1}, {2, 1}}},
                    StreakCase{"alternating", {"Player", "Banker", "Player", "Banker", "Player"}, {{1, 3}}, {{1, 2}}},
                    StreakCase{"onlyTies", {"Tie", "Tie"}, {}, {}},
                    StreakCase{"trailingTie", {"Banker", "Banker", "Player", "Player", "Player", "Tie"},
                               {{3, 1}}, {{2, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reduces columns to label and value, so that a whole list can be compared in one check without
// repeating the colours.
std::vector<std::pair<std::string, double>> bars(const QList<ChartDataCategory>& list)
{
    std::vector<std::pair<std::string, double>> out;
    for (const auto& c : list)
        out.emplace_back(c.label.toStdString(), c.value);
    return out;
}

TEST(StreakComparison, OneCategoryPerLengthUpToTheLongestRun)
{
    auto data = prepareStreakComparisonData(repeat("Banker", 10));
    ASSERT_EQ(data.value("Banker").size(), 10);
    EXPECT_EQ(data.value("Banker").last(), (ChartDataCategory{"10", 1, bankerSeriesColour}));
    // Ten Bankers are one run of length 10, not also runs of the shorter lengths, so columns 1 to
    // 9 stay at zero.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(data.value("Banker")[i].value, 0) << i;
    // Player has no run, but its list is as long as Banker's and filled with zeros.
    for (const auto& c : data.value("Player")) {
        EXPECT_EQ(c.value, 0);
        EXPECT_EQ(c.colour, playerSeriesColour);
    }

    data = prepareStreakComparisonData({"Player", "Tie", "Player", "Banker"});
    using Bars = std::vector<std::pair<std::string, double>>;
    // The tie does not break the Player run, which has length 2; Banker's single run of 1 gets a
    // zero column at 2 to match.
    EXPECT_EQ(bars(data.value("Player")), (Bars{{"1", 0}, {"2", 1}}));
    EXPECT_EQ(bars(data.value("Banker")), (Bars{{"1", 1}, {"2", 0}}));
}

TEST(StreakComparison, NoRunsGiveOneEmptyLengthOrNothing)
{
    // Neither outcome belongs to a side, so there is no run, but the list is not empty and one
    // zero column appears.
    auto data = prepareStreakComparisonData({"Tie", "Unknown"});
    ASSERT_EQ(data.value("Player").size(), 1);
    EXPECT_EQ(data.value("Player")[0], (ChartDataCategory{"1", 0, playerSeriesColour}));
    EXPECT_EQ(data.value("Banker")[0], (ChartDataCategory{"1", 0, bankerSeriesColour}));

    data = prepareStreakComparisonData({});
    EXPECT_TRUE(data.value("Player").isEmpty());
    EXPECT_TRUE(data.value("Banker").isEmpty());
}

TEST(ChartTexts, TooltipsAndNumbers)
{
    // The expected texts are the source strings, which translate() returns when no translator is
    // installed.
    EXPECT_EQ(gameFlowTooltip({25, 60}), "25턴: 60%");
    EXPECT_EQ(gameFlowTooltip({12, 200.0 / 3}), "12턴: 66.67%");
    EXPECT_EQ(gameFlowTooltip({9, 12.5}), "9턴: 12.5%");
    EXPECT_EQ(streakTooltip("3", 2), "3연승: 2회");
    EXPECT_EQ(formatChartNumber(0), "0");
    EXPECT_EQ(formatChartNumber(100), "100");
}

TEST(ChartTexts, StreakAxisStepKeepsLabelsApart)
{
    struct Row {
        double maxCount;
        int step;
    };
    // With five labels, 5 still fits a step of 1, 6 / 5 rounds up to 2, and 11 / 5 rounds up to 3.
    const Row rows[] = {{0, 1}, {1, 1}, {4, 1}, {5, 1}, {6, 2}, {10, 2}, {11, 3}, {150, 30}};
    for (const auto& row : rows)
        EXPECT_EQ(streakAxisStep(row.maxCount, 5), row.step) << row.maxCount;
}

} // namespace
} // namespace tivra
