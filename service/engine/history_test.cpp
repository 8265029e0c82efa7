/*
 * Runs the whole prediction pipeline on made-up roads and checks the history in its answers: which
 * turns are scored, in what order, from which outcomes, and when the history is cut, kept or
 * cleared. Each test sets a road, calls the handler and reads the JSON answer, often beside the
 * captured log. The pipeline keeps its state between calls within a test, so the order of the
 * roads matters: a later answer holds what earlier roads left behind.
 */
#include "pipeline_test_support.hpp"

#include "strategies.hpp"

#include <cmath>
#include <map>

namespace orvane::engine {
namespace {

using namespace testing_support;

TEST_F(Pipeline, LongShoeIsBackfilledInOnePass) {
    const std::string letters = "PBBPBPPPBBPBPBBPPBPBBBPPBPBPPBBPBPPPBBPB";
    ASSERT_EQ(letters.size(), 40u);
    setRoad(makeRoad(letters));
    log::Capture capture;
    auto answer = answerOf(call());
    // Data indices count from 0 and turns from 1, so indices 10 to 39 are turns 11 to 40. The
    // first ten outcomes are not scored themselves.
    EXPECT_EQ(capture.count("[HISTORY_GEN] New data detected. Calculating history from data index 10 to 39."), 1u);
    EXPECT_EQ(countPrefix(capture, "[HISTORY_GEN]"), 1u);
    EXPECT_TRUE(capture.contains("[NEW_GAME] Last 20 games pattern: B-B-P-P-B-P-B-P-P-B-B-P-B-P-P-P-B-B-P-B"));
    // The answer lists the newest turn first.
    std::vector<std::int64_t> expected;
    for (std::int64_t t = 40; t >= 11; --t)
        expected.push_back(t);
    EXPECT_EQ(turnsOf(answer), expected);
    for (const auto& h : answer["history"]) {
        const auto turn = h["turn"].get<std::size_t>();
        const std::string actual = letters[turn - 1] == 'P' ? "Player" : "Banker";
        EXPECT_EQ(h["actualOutcome"], actual);
        const double player = h["probabilities"]["Player"];
        // An even split counts as Player. The check also holds for records the contrarian rule
        // turned, because they are scored again after the flip.
        EXPECT_EQ(h["isCorrect"].get<bool>(), actual == (player < 0.5 ? "Banker" : "Player"));
    }
    // Within a turn the strategies come last-first.
    EXPECT_EQ(answer["history"][0]["strategy"], "가우시안 프로세스");
    EXPECT_EQ(answer["history"][1]["strategy"], "스플라인 보간");
}

TEST_F(Pipeline, HistoryRecordsHoldTheStrategiesOnThePrecedingOutcomes) {
    // Turn 16 is scored from the first 15 outcomes, whatever follows them.
    const std::string letters = "PPBPBBPBPPPBPBBPBBPP";
    setRoad(makeRoad(letters));
    auto answer = answerOf(call());
    std::vector<double> first15;
    // The strategies take the outcomes as numbers, 1 for Player and 0 for Banker.
    for (std::size_t i = 0; i < 15; ++i)
        first15.push_back(letters[i] == 'P' ? 1.0 : 0.0);
    std::size_t checked = 0;
    for (const auto& h : answer["history"]) {
        if (h["turn"] != 16) continue;
        for (const auto& s : strategies) {
            // The logistic record is skipped, which leaves five of turn 16's six records to
            // compare.
            if (s.displayName != h["strategy"].get<std::string>() || s.key == "Logistic") continue;
            const double want = *s.recipe(15, first15), player = h["probabilities"]["Player"];
            // The contrarian rule may have turned the spline and Gaussian-process records around.
            const bool flippable = s.key == "Spline" || s.key == "GaussianProcess";
            // A flippable record may hold either the strategy's own value or its complement;
            // whether the turn was flipped is not checked here.
            if (flippable && std::abs(player - want) > 1e-9)
                EXPECT_NEAR(player, 1 - want, 1e-9) << s.key;
            else
                EXPECT_NEAR(player, want, 1e-9) << s.key;
            ++checked;
        }
    }
    // Guards against a loop that matched no record and so compared nothing.
    EXPECT_EQ(checked, 5u);
}

// Scoring follows the highest count seen, not the last one. After 30 hands, a road of 28, 29 or 30
// gets fresh next predictions but adds no history; hand 31 is the first to be scored again.
TEST_F(Pipeline, FallingCountRecomputesWithoutScoringUntilItPassesItsHighMark) {
    const std::string letters = "PBBPBPPPBBPBPBBPPBPBBBPPBPBPPBBPB";
    setRoad(makeRoad(letters.substr(0, 30)));
    auto first = answerOf(call());
    const auto historyAt30 = first["history"];
    ASSERT_EQ(turnsOf(first).front(), 30);

    // Each count differs from the one before it, so every pass recomputes, even the return to 30.
    for (std::size_t count : {28u, 29u, 30u}) {
        setRoad(makeRoad(letters.substr(0, count)));
        log::Capture capture;
        auto answer = answerOf(call());
        EXPECT_EQ(countPrefix(capture, "[PREDICT] Data changed"), 1u) << count;
        EXPECT_EQ(countPrefix(capture, "[NEW_GAME]"), 0u) << count;
        EXPECT_EQ(countPrefix(capture, "[HISTORY_GEN]"), 0u) << count;
        EXPECT_EQ(answer["history"], historyAt30) << count;
        EXPECT_EQ(answer["nextPredictions"].size(), 6u);
    }
    setRoad(makeRoad(letters.substr(0, 31)));
    log::Capture capture;
    auto answer = answerOf(call());
    EXPECT_TRUE(capture.contains("[NEW_GAME] New game detected! Total: 30 → 31"));
    EXPECT_TRUE(capture.contains("[HISTORY_GEN] New data detected. Calculating history from data index 30 to 30."));
    auto turns = turnsOf(answer);
    // Turns 11 to 30 from the first call make 20, and turn 31 is added in front of them.
    ASSERT_EQ(turns.size(), 21u);
    EXPECT_EQ(turns[0], 31);
    EXPECT_EQ(turns[1], 30);
}

// 180 hands give turns 11 to 180, which is 170 turns of six records, or 1020. The newest 1000 hold
// 166 whole turns (996 records, down to turn 15) and four records of turn 14.
TEST_F(Pipeline, AnswerKeepsTheNewestThousandRecordsCuttingInsideATurn) {
    // Mostly Player, so that every turn has all six records (no Gaussian-process value of 0).
    const std::string letters = repeat("PPPB", 45);
    setRoad(makeRoad(letters));
    log::Capture capture;
    auto answer = answerOf(call());
    ASSERT_TRUE(capture.contains("[NEW_GAME] Completed 6 predictions, 1020 total history entries"));
    EXPECT_TRUE(capture.contains(
        "[RESPONSE] Sending prediction with 6 next predictions and 1000 history entries to client 127.0.0.1:50123"));
    const auto& history = answer["history"];
    ASSERT_EQ(history.size(), 1000u);
    EXPECT_EQ(history[0]["turn"], 180);
    EXPECT_EQ(history[995]["turn"], 15);
    // Within a turn the last strategy comes first, so the cut drops the first two strategies of
    // turn 14 and keeps these four.
    const char* cut[] = {"가우시안 프로세스", "스플라인 보간", "마르코프 모델", "푸리에 급수"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(history[996 + i]["turn"], 14);
        EXPECT_EQ(history[996 + i]["strategy"], cut[i]);
    }
}

// A Gaussian-process mean of exactly 0 is a prediction the dashboard shows (100 % Banker), so it is
// scored like any other; with it the turn is unanimous and the contrarian rule turns it.
TEST_F(Pipeline, GaussianProcessValueOfZeroIsScored) {
    // All Banker: the Gaussian-process mean is exactly 0.
    setRoad(makeRoad(repeat("B", 12)));
    nlohmann::json answer;
    {
        log::Capture capture;
        answer = answerOf(call());
        // Twelve hands score turns 11 and 12, and each flipped turn logs three lines: the
        // announcement and one for each of the two flipped strategies.
        EXPECT_EQ(countPrefix(capture, "[SPECIAL_RULE] History turn"), 6u);
    }
    EXPECT_EQ(answer["history"].size(), 12u);
    std::size_t gaussian = 0;
    for (const auto& h : answer["history"]) {
        EXPECT_EQ(h["actualOutcome"], "Banker");
        if (h["strategy"] != "가우시안 프로세스") continue;
        ++gaussian;
        // The mean of 0 becomes 1 - 0, a certain Player call, which is wrong for a Banker hand.
        EXPECT_EQ(h["probabilities"]["Player"], 1.0) << "turned by the contrarian rule";
        EXPECT_EQ(h["isCorrect"], false);
    }
    EXPECT_EQ(gaussian, 2u);
    EXPECT_EQ(answer["nextPredictions"].size(), 6u);

    // One more hand adds only turn 13: its six records join the twelve already kept, making 18.
    setRoad(makeRoad(repeat("B", 12) + "P"));
    auto next = answerOf(call());
    EXPECT_EQ(turnsOf(next), (std::vector<std::int64_t>{13, 12, 11}));
    EXPECT_EQ(next["history"].size(), 18u);
}

// With Player in every hand, the flipped strategies are recognisable by a Player value below 0.5.
// The next predictions are checked first, then each history turn.
TEST_F(Pipeline, ContrarianRuleTurnsUnanimousNextPredictionsAndHistoryTurns) {
    setRoad(makeRoad(repeat("P", 40)));
    log::Capture capture;
    auto answer = answerOf(call());
    EXPECT_EQ(capture.count("[SPECIAL_RULE] All strategies agree on next prediction. Applying contrarian rule."), 1u);
    // The log shows the values before the rule, the answer after it.
    EXPECT_TRUE(capture.contains("[NEW_GAME] Next game - 스플라인 보간: Player 100.00%, Banker 0.00%"));
    const auto& next = answer["nextPredictions"];
    ASSERT_EQ(next.size(), 6u);
    EXPECT_EQ(next[4]["strategy"], "스플라인 보간");
    // The spline predicted Player with practically 1, so its complement is practically 0; the
    // bound leaves room for rounding.
    EXPECT_LT(next[4]["probabilities"]["Player"].get<double>(), 1e-9);
    EXPECT_EQ(next[5]["strategy"], "가우시안 프로세스");
    EXPECT_LT(next[5]["probabilities"]["Player"].get<double>(), 0.5);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_GT(next[i]["probabilities"]["Player"].get<double>(), 0.5) << i;

    // A turn is turned around exactly when its logistic record agreed with the other five.
    std::map<std::int64_t, std::map<std::string, nlohmann::json>> turns;
    // Regroups the flat list by turn and strategy name, so that records of one turn can be
    // compared whatever their order.
    for (const auto& h : answer["history"])
        turns[h["turn"]][h["strategy"]] = h;
    std::size_t flippedTurns = 0;
    for (const auto& [turn, records] : turns) {
        ASSERT_EQ(records.size(), 6u) << turn;
        // The rule does not touch the logistic record, so its reported value is still the one that
        // decided whether the turn was unanimous.
        const bool unanimous = records.at("로지스틱 회귀")["probabilities"]["Player"].get<double>() >= 0.5;
        for (const char* name : {"스플라인 보간", "가우시안 프로세스"}) {
            const auto& h = records.at(name);
            EXPECT_EQ(h["probabilities"]["Player"].get<double>() < 0.5, unanimous) << turn << name;
            // The real outcome is Player throughout, so a flipped record is wrong and an unflipped
            // one correct.
            EXPECT_EQ(h["isCorrect"].get<bool>(), !unanimous) << turn << name;
        }
        if (unanimous) {
            ++flippedTurns;
            EXPECT_TRUE(capture.contains("[SPECIAL_RULE] History turn " + std::to_string(turn) +
                                         ": All strategies agreed. Applying contrarian rule."));
        }
    }
    EXPECT_EQ(countPrefix(capture, "[SPECIAL_RULE] History turn"), 3 * flippedTurns);
    // By turn 40 the logistic has seen 34 rows of identical targets fifty times: it agrees.
    EXPECT_LT(turns.at(40).at("스플라인 보간")["probabilities"]["Player"].get<double>(), 0.5);
}

// A new shoe must not inherit the old one's high mark. The first road leaves it at 20; if it
// stayed, the twelve hands of the second would count as a fallen road and nothing would be scored.
TEST_F(Pipeline, NewShoeClearsHistoryAndCache) {
    setRoad(makeRoad(repeat("PB", 10)));
    EXPECT_EQ(turnsOf(answerOf(call())).size(), 10u);
    // The new shoe's first cell is nowhere in the old road.
    auto shoe = makeRoad(repeat("BP", 6));
    for (auto& r : shoe)
        r.DataY = "9" + r.DataY;
    setRoad(shoe);
    log::Capture capture;
    auto answer = answerOf(call());
    // The empty old hash shows that the cached fingerprint was cleared, and the total starting
    // from 0 below shows the same for the outcome count.
    EXPECT_EQ(countPrefix(capture, "[PREDICT] Data changed (old hash: empty, "), 1u);
    EXPECT_TRUE(capture.contains("[NEW_GAME] New game detected! Total: 0 → 12"));
    EXPECT_TRUE(capture.contains("[HISTORY_GEN] New data detected. Calculating history from data index 10 to 11."));
    // Turns 13 to 20 of the old shoe are gone, and 11 and 12 appear once each, from the new one.
    EXPECT_EQ(turnsOf(answer), (std::vector<std::int64_t>{12, 11}));
}

} // namespace
} // namespace orvane::engine
