/*
 * Checks the contrarian rule on hand-made records, without running any strategy. The two builders
 * name their records in the order of the strategies table, in which positions 4 and 5 are the
 * spline and the Gaussian process, the pair that the rule flips. Each test applies the rule to
 * such a list and looks at the values, the scores or the captured log, where an empty log means
 * that the rule did not fire.
 */
#include "contrarian.hpp"
#include "strategies.hpp"

#include "base/log.hpp"

#include <gtest/gtest.h>

namespace orvane::engine {
namespace {

// One Player probability per strategy, in table order; the list must not be longer than the table.
// Passing five values leaves out the Gaussian process.
std::vector<Prediction> nextPredictions(std::vector<double> players) {
    std::vector<Prediction> list;
    for (std::size_t i = 0; i < players.size(); ++i)
        list.push_back({std::string(strategies[i].displayName), playerProbability(players[i])});
    return list;
}

// Scores each record before the rule runs, so that a test can tell a new score from the first one.
// The turn number 27 is the one the expected log lines carry.
std::vector<PredictionHistory> turn(std::vector<double> players, const char* actual) {
    std::vector<PredictionHistory> list;
    for (std::size_t i = 0; i < players.size(); ++i) {
        PredictionHistory h;
        h.Turn = 27;
        h.Strategy = std::string(strategies[i].displayName);
        h.Probabilities = playerProbability(players[i]);
        h.ActualOutcome = actual;
        h.IsCorrect = h.ActualOutcome == predictedSide(h.Probabilities);
        list.push_back(h);
    }
    return list;
}

TEST(ContrarianNext, UnanimousPlayerFlipsSplineAndGaussianProcess) {
    auto list = nextPredictions({0.7, 0.55, 0.9, 0.6, 0.8, 0.6});
    const auto before = list;
    log::Capture capture;
    applyContrarianRuleToNextPredictions(list);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "[SPECIAL_RULE] All strategies agree on next prediction. Applying contrarian rule.",
                                   "[SPECIAL_RULE] Flipping prediction for strategy: 스플라인 보간",
                                   "[SPECIAL_RULE] Flipping prediction for strategy: 가우시안 프로세스",
                               }));
    // 1 - 0.8 is not exactly 0.2 in floating point, hence the tolerant comparison; Banker is a
    // copy of the old Player value and can be compared exactly.
    EXPECT_DOUBLE_EQ(list[4].Probabilities.Player, 0.2);
    EXPECT_EQ(list[4].Probabilities.Banker, 0.8);
    EXPECT_DOUBLE_EQ(list[5].Probabilities.Player, 0.4);
    EXPECT_EQ(list[5].Probabilities.Banker, 0.6);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].Probabilities.Player, before[i].Probabilities.Player);
        EXPECT_EQ(list[i].Probabilities.Banker, before[i].Probabilities.Banker);
    }
}

TEST(ContrarianNext, NothingChangesWithoutUnanimityOrWithFewerThanSix) {
    struct Case {
        const char* name;
        std::vector<double> players;
    };
    // The first row has enough records but 0.6 breaks the agreement; the second agrees throughout
    // but has only five.
    const Case cases[] = {
        {"FiveBankerOnePlayer", {0.3, 0.2, 0.4, 0.1, 0.45, 0.6}},
        {"FiveAllBanker", {0.3, 0.2, 0.4, 0.1, 0.45}},
    };
    for (const auto& c : cases) {
        auto list = nextPredictions(c.players);
        log::Capture capture;
        applyContrarianRuleToNextPredictions(list);
        EXPECT_TRUE(capture.lines().empty()) << c.name;
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].Probabilities.Player, c.players[i]) << c.name;
    }
}

// 0.5 counts as Player, so this list is unanimous. The last value going from 0.9 to 0.1 proves
// that the rule fired, although the even record looks untouched.
TEST(ContrarianNext, EvenSplitCountsAsPlayerAndStaysEven) {
    auto list = nextPredictions({0.5, 0.6, 0.7, 0.8, 0.5, 0.9});
    log::Capture capture;
    applyContrarianRuleToNextPredictions(list);
    EXPECT_EQ(list[4].Probabilities.Player, 0.5);
    EXPECT_EQ(list[4].Probabilities.Banker, 0.5);
    EXPECT_DOUBLE_EQ(list[5].Probabilities.Player, 0.1);
}

TEST(ContrarianHistory, UnanimousBankerTurnFlipsAndRescores) {
    auto list = turn({0.3, 0.2, 0.4, 0.1, 0.45, 0.35}, "Banker");
    log::Capture capture;
    applyContrarianRuleToHistory(list);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "[SPECIAL_RULE] History turn 27: All strategies agreed. Applying contrarian rule.",
                  "[SPECIAL_RULE] History turn 27: Flipping prediction for strategy: 스플라인 보간",
                  "[SPECIAL_RULE] History turn 27: Flipping prediction for strategy: 가우시안 프로세스",
              }));
    // All six start as correct Banker calls. The flip takes 0.45 to 0.55 and 0.35 to 0.65, which
    // are Player calls and so wrong for this hand.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(list[i].IsCorrect, i < 4) << i;
    EXPECT_DOUBLE_EQ(list[4].Probabilities.Player, 0.55);
    EXPECT_EQ(list[4].Probabilities.Banker, 0.45);
    EXPECT_DOUBLE_EQ(list[5].Probabilities.Player, 0.65);
}

TEST(ContrarianHistory, EvenSplitStaysCorrectForPlayer) {
    auto list = turn({0.6, 0.7, 0.8, 0.9, 0.5, 0.6}, "Player");
    log::Capture capture;
    applyContrarianRuleToHistory(list);
    // Record 4 is flipped and scored again, yet an even split still reads as Player and stays
    // correct. Record 5 goes from 0.6 to 0.4, a Banker call, and becomes wrong.
    EXPECT_EQ(list[4].Probabilities.Player, 0.5);
    EXPECT_TRUE(list[4].IsCorrect);
    EXPECT_FALSE(list[5].IsCorrect);
}

// Five agreeing records are not enough, so the scores given by the builder must survive.
TEST(ContrarianHistory, TurnWithALeftOutRecordIsNeverFlipped) {
    auto list = turn({0.3, 0.2, 0.4, 0.1, 0.45}, "Banker");
    log::Capture capture;
    applyContrarianRuleToHistory(list);
    EXPECT_TRUE(capture.lines().empty());
    for (const auto& h : list)
        EXPECT_TRUE(h.IsCorrect);
}

// The final 0.5 reads as Player against five Banker calls, which is enough to prevent the flip.
TEST(ContrarianHistory, MixedTurnIsLeftAlone) {
    auto list = turn({0.3, 0.2, 0.4, 0.1, 0.45, 0.5}, "Banker");
    log::Capture capture;
    applyContrarianRuleToHistory(list);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(list[4].Probabilities.Player, 0.45);
}

} // namespace
} // namespace orvane::engine
