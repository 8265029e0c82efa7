/*
 * Checks the numbers and words the prediction cards show: the overall label with its confidence
 * and votes, the pick from a single table, hit rates, percent rounding, and the order and tooltips
 * of history marks. The small builders make two-sided tables and bare records, so that each case
 * can state its expected figures by hand.
 */
#include "sections/percent.hpp"
#include "sections/recommendation.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tivra {
namespace {

// The service writes Banker first, so the tables here do too.
Prediction pick(const QString& side, double value)
{
    // The other side gets the remainder, so the named side wins its table only with a value above
    // 0.5 (or, for Player, at 0.5 exactly).
    const double other = 1.0 - value;
    if (side == "Player")
        return Prediction{"s", {{"Banker", other}, {"Player", value}}};
    return Prediction{"s", {{"Banker", value}, {"Player", other}}};
}

// Players come first, then bankers; a count of 0 leaves that side out and its value is never used.
QList<Prediction> picks(int players, double playerValue, int bankers, double bankerValue)
{
    QList<Prediction> list;
    for (int i = 0; i < players; ++i)
        list.append(pick("Player", playerValue));
    for (int i = 0; i < bankers; ++i)
        list.append(pick("Banker", bankerValue));
    return list;
}

// The percent is the rounded confidence, and the votes are those for the label, hence 0 for "Even"
// and "N/A".
struct RecommendationCase {
    const char* name;
    QList<Prediction> predictions;
    QString label;
    int percent;
    int votes;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RecommendationCase& c, std::ostream* os)
{
    *os << c.name;
}


class OverallRecommendation : public ::testing::TestWithParam<RecommendationCase> {};

TEST_P(OverallRecommendation, AveragesVotesAndConfidence)
{
    const auto& c = GetParam();
    const Recommendation r = overallRecommendation(c.predictions);
    EXPECT_EQ(r.label, c.label);
    EXPECT_EQ(fractionPercent(r.confidence), c.percent);
    EXPECT_EQ(r.votesForLabel(), c.votes);
}

// In "bankerByAverage" Banker totals 3 × 0.7 = 2.1 over five strategies, 0.42, against 2 × 0.6 =
// 1.2, or 0.24, for Player. The equal-averages case uses 0.9375 and 0.625 because binary doubles
// hold them exactly: both sides total 1.875 with no rounding error to break the tie.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverallRecommendation,
    ::testing::Values(
        RecommendationCase{"bankerByAverage", picks(2, 0.6, 3, 0.7), "Banker", 42, 3},
        // As many strategies each way name no side, whatever the averages.
        RecommendationCase{"splitWithUnequalAverages", picks(3, 0.6, 3, 0.7), "Even", 50, 0},
        RecommendationCase{"playerByAverage", picks(4, 0.55, 2, 0.9), "Player", 37, 4},
        RecommendationCase{"fourPlayersTwoBankers", picks(4, 0.6, 2, 0.55), "Player", 40, 4},
        // Equal averages: the votes decide and the confidence is a flat 50%.
        RecommendationCase{"equalAveragesMoreBankerVotes", picks(2, 0.9375, 3, 0.625), "Banker", 50, 3},
        RecommendationCase{"equalAveragesAndVotes", picks(3, 0.6, 3, 0.6), "Even", 50, 0},
        RecommendationCase{"fivePredictions", picks(5, 0.8, 0, 0), "Player", 80, 5},
        RecommendationCase{"none", {}, "N/A", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverallRecommendation, AveragesDivideByAllStrategies)
{
    const Recommendation r = overallRecommendation(picks(4, 0.55, 2, 0.9));
    // Four times 0.55 is 2.2, divided by all six strategies and not by the four that chose Player.
    EXPECT_NEAR(r.playerAverage, 2.2 / 6, 1e-12);
    EXPECT_NEAR(r.bankerAverage, 1.8 / 6, 1e-12);
    EXPECT_EQ(r.playerVotes, 4);
    EXPECT_EQ(r.bankerVotes, 2);
}

TEST(WinningEntry, EqualValuesGoToPlayerInEitherOrderAndTieIsIgnored)
{
    struct Row {
        Probabilities table;
        QString winner;
    };
    // The first two rows differ only in entry order, and the Tie row has the highest value of its
    // table and still loses.
    const Row rows[] = {
        {{{"Banker", 0.5}, {"Player", 0.5}}, "Player"},
        {{{"Player", 0.5}, {"Banker", 0.5}}, "Player"},
        {{{"Banker", 0.3}, {"Player", 0.7}}, "Player"},
        {{{"Tie", 0.9}, {"Banker", 0.6}, {"Player", 0.4}}, "Banker"},
        {{{"Player", 0.6}}, "Player"},
    };
    for (const auto& row : rows) {
        const auto winner = winningEntry(row.table);
        // Stops the test here when there is no winner, since the next line dereferences it.
        ASSERT_TRUE(winner);
        EXPECT_EQ(winner->first, row.winner);
    }
    EXPECT_FALSE(winningEntry(Probabilities{{"Tie", 1.0}}));
}

PredictionHistory record(bool correct)
{
    PredictionHistory h;
    h.isCorrect = correct;
    return h;
}

TEST(HitRate, CorrectShareRoundedHalfUp)
{
    QList<PredictionHistory> history;
    EXPECT_EQ(hitRate(history).percent(), 0);
    EXPECT_EQ(hitRate(history).fraction(), 0.0);
    for (bool correct : {true, false, true, false, true, false, true})
        history.append(record(correct));
    // Four hits in seven are 57.14 percent.
    EXPECT_EQ(hitRate(history).percent(), 57);
    EXPECT_NEAR(hitRate(history).fraction(), 4.0 / 7, 1e-12);
}

TEST(Percent, HalvesRoundUp)
{
    struct Row {
        int count;
        int total;
        int percent;
    };
    // 3 of 8 is 37.5 and 1 of 40 is 2.5, so both must go up; a total of 0 must give 0 rather than
    // divide.
    const Row rows[] = {{3, 8, 38}, {4, 8, 50}, {1, 8, 13}, {1, 40, 3}, {1, 3, 33}, {2, 3, 67}, {0, 0, 0}, {5, 5, 100}};
    for (const auto& row : rows)
        EXPECT_EQ(countPercent(row.count, row.total), row.percent) << row.count << "/" << row.total;

    struct Real {
        double fraction;
        int percent;
    };
    // 0.285 has no exact binary form, so its hundredfold can land just under 28.5; the row still
    // asks for 29. The pair 0.005 and 0.0049 marks the border between 1 and 0.
    const Real reals[] = {{2.1 / 6, 35}, {2.2 / 6, 37}, {0.125, 13}, {0.285, 29}, {0.005, 1}, {0.0049, 0}, {1.0, 100}};
    for (const auto& row : reals)
        EXPECT_EQ(fractionPercent(row.fraction), row.percent) << row.fraction;
}

TEST(HistoryMarks, SortedByTurnWithTooltips)
{
    QList<PredictionHistory> history;
    // Out of order on purpose; only turn 12 is a miss, so its tooltip shows two different
    // outcomes.
    for (int turn : {14, 12, 13}) {
        PredictionHistory h;
        h.turnNumber = turn;
        h.predictedOutcome = "Banker";
        h.actualOutcome = turn == 12 ? "Player" : "Banker";
        history.append(h);
    }
    const auto sorted = sortedByTurn(history);
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0].turnNumber, 12);
    EXPECT_EQ(sorted[1].turnNumber, 13);
    EXPECT_EQ(sorted[2].turnNumber, 14);
    EXPECT_EQ(history[0].turnNumber, 14) << "the stored list keeps its order";
    EXPECT_EQ(historyMarkTooltip(sorted[0]), "턴 12: 예측 Banker, 결과 Player");
}

} // namespace
} // namespace tivra
