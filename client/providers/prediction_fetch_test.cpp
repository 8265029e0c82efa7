/*
 * Tests how a provider turns prediction replies into shown predictions, log lines and stored
 * history. A typical test sets the prediction reply and a road, calls start() and poll(), and then
 * reads the provider, the console and the server's request counts. Predictions are requested once
 * the road holds ten hands, and a road that grows makes new ones due. Scored turns land in
 * PredictionHistoryManager, a static table that outlives a single provider, so several tests clear
 * it or look into it directly.
 */
#include "testing/provider_fixture.hpp"
#include "testing/wait.hpp"

namespace tivra {
namespace {

using testing::predictJson;
using testing::ProviderTest;
using testing::roadOfLength;
using testing::ScoredTurn;
using testing::sixStrategies;

using testing::gp;
const QString poly = QStringLiteral("3차 다항 회귀");

TEST_F(ProviderTest, PredictionsAreFetchedFromTheTenthHandOnWhenTheRoadChanges) {
    // The history holds one entry for each of two strategies: the log below counts both as 2 saved
    // entries, while a query for gp alone gives one.
    servePredictions(predictJson(sixStrategies(), {{11, gp, 0.38, "Banker", true}, {11, poly, 0.7, "Banker", false}}));
    start();
    // Nine hands is one short of the ten that analysis needs, so the road is shown but no
    // prediction request may leave.
    serveRoad(roadOfLength(9, "2"));
    poll();
    EXPECT_EQ(server.requestCount("/api/predict"), 0);
    EXPECT_FALSE(provider->isAnalysisReady());
    EXPECT_TRUE(provider->predictions().isEmpty());
    // The nine-hand poll logged its own summary and a line for 0 strategies; they are dropped so
    // that the lines searched below come from the tenth hand.
    console.clear();

    serveRoad(roadOfLength(10, "2"));
    poll();
    ASSERT_EQ(server.requestCount("/api/predict"), 1);
    // The road is fetched before its predictions, so the request recorded last is the prediction
    // request.
    const auto request = server.requests().last();
    EXPECT_EQ(request.headers.value("x-api-key"), "test-key");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_TRUE(provider->isAnalysisReady());

    QStringList strategies;
    for (const auto& p : provider->predictions()) strategies << p.strategy;
    // The comparison covers the order too: the provider must show the strategies in the order of
    // the reply, neither sorted nor regrouped.
    EXPECT_EQ(strategies, (QStringList{"3차 다항 회귀", "로지스틱 회귀", "푸리에 급수", "마르코프 모델", "스플라인 보간",
                                       "가우시안 프로세스"}));
    // The service writes Banker first; the order is kept.
    EXPECT_EQ(provider->predictions()[0].probabilities.entries().front().first, "Banker");

    const QString session = provider->currentSessionId();
    // The last five Player or Banker hands of the ten-hand road, oldest first. Two P and three B
    // give the Recent5 counts in the summary line.
    const QString seq = QStringLiteral("P,B,B,P,B");
    // The list is compared from the session line to the end of the log, so an extra, missing or
    // reordered line fails. Percentages are padded to six characters, which keeps the columns
    // level: 5.42 gets two leading spaces, 54.20 one and 100.00 none.
    EXPECT_EQ(console.lines().mid(console.lines().indexOf("[TAVEN] Clearing and updating history for session: " + session)),
              (QStringList{
                  "[TAVEN] Clearing and updating history for session: " + session,
                  "[TAVEN] Saved 2 history entries for current session",
                  "[TAVEN][SUMMARY] Last: Banker | Recent5 -> P:2, B:3 | Seq: " + seq,
                  "[TAVEN][PREDICT_UPDATE] Next game - 3차 다항 회귀: Player  54.20%, Banker  45.80% | Seq: " + seq,
                  "[TAVEN][PREDICT_UPDATE] Next game - 로지스틱 회귀: Player   5.42%, Banker  94.58% | Seq: " + seq,
                  "[TAVEN][PREDICT_UPDATE] Next game - 푸리에 급수: Player 100.00%, Banker   0.00% | Seq: " + seq,
                  "[TAVEN][PREDICT_UPDATE] Next game - 마르코프 모델: Player  50.00%, Banker  50.00% | Seq: " + seq,
                  "[TAVEN][PREDICT_UPDATE] Next game - 스플라인 보간: Player   0.00%, Banker 100.00% | Seq: " + seq,
                  "[TAVEN][PREDICT_UPDATE] Next game - 가우시안 프로세스: Player  61.00%, Banker  39.00% | Seq: " + seq,
                  "예측 업데이트 완료: 6개 전략",
                  QString(59, QLatin1Char('=')) + QLatin1Char('\n'),
              }));

    const auto history = provider->generateFullHistoryForStrategy(gp);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].turnNumber, 11);
    EXPECT_EQ(history[0].predictedOutcome, "Banker");
    EXPECT_EQ(history[0].gameSessionId, session);
    EXPECT_TRUE(history[0].isCorrect);

    // An unchanged road asks for nothing.
    poll();
    // The second poll fetched the same ten hands, which compare equal to the stored road, so no
    // predictions became due and the count stays at 1.
    EXPECT_EQ(server.requestCount("/api/predict"), 1);
}

TEST_F(ProviderTest, AMissingProbabilityCountsAsZeroInTheLog) {
    // The reply is valid although Banker is absent: 0.25 is logged as 25.00 and the missing value
    // as 0.00. The empty history array is needed, because a reply without one is rejected.
    servePredictions(R"({"nextPredictions":[{"strategy":"s","probabilities":{"Player":0.25}}],"history":[]})");
    start();
    serveRoad(roadOfLength(10, "2"));
    poll();
    EXPECT_TRUE(console.contains(
        "[TAVEN][PREDICT_UPDATE] Next game - s: Player  25.00%, Banker   0.00% | Seq: P,B,B,P,B"));
}

TEST_F(ProviderTest, ABadPredictionReplyEmptiesPredictionsButTheUpdateGoesOn) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString line;
    };
    // A valid prediction list, so that the cases built on it can fail on their history part alone.
    const QByteArray goodNext = R"("nextPredictions":[{"strategy":"s","probabilities":{"Banker":0.4,"Player":0.6}}])";
    // The cases go from the outside in: a bad status, a body that does not parse, a wrong
    // top-level type, wrong member types and finally bad values. A bad status is logged as a
    // server error, the rest as fetch errors with the reason.
    const Case cases[] = {
        {"401", 401, "Unauthorized\n", "[TAVEN] Prediction server error: 401"},
        {"500", 500, "Internal server error\n", "[TAVEN] Prediction server error: 500"},
        {"not JSON", 200, "{", "[TAVEN] Error fetching predictions: the prediction reply is not valid JSON"},
        {"an array", 200, "[]", "[TAVEN] Error fetching predictions: the prediction reply is not a JSON object"},
        {"no history", 200, "{" + goodNext + "}", "[TAVEN] Error fetching predictions: \"history\" is not an array"},
        {"next not an array", 200, R"({"nextPredictions":{},"history":[]})",
         "[TAVEN] Error fetching predictions: \"nextPredictions\" is not an array"},
        {"history entry without Banker", 200,
         "{" + goodNext +
             R"(,"history":[{"turn":11,"strategy":"s","probabilities":{"Player":0.6},"actualOutcome":"Banker","isCorrect":false}]})",
         "[TAVEN] Error fetching predictions: history entry lacks the Player or Banker probability"},
        {"text probability", 200, R"({"nextPredictions":[{"strategy":"s","probabilities":{"Player":"0.6"}}],"history":[]})",
         "[TAVEN] Error fetching predictions: probability \"Player\" is not a number: \"0.6\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is static and survives from one case to the next, so the records of the
        // previous case are removed first.
        PredictionHistoryManager::clearAll();
        // A good reply first puts six predictions and one record in place; without them the checks
        // for emptied predictions and untouched history would prove nothing.
        servePredictions(predictJson(sixStrategies(), {{11, gp, 0.38, "Banker", true}}));
        start();
        serveRoad(roadOfLength(11, "2"));
        poll();
        ASSERT_EQ(provider->predictions().size(), 6);
        console.clear();
        resetChanges();

        servePredictions(c.body, c.status);
        // One more hand on the same shoe makes new predictions due, and this time the bad reply
        // answers.
        serveRoad(roadOfLength(12, "2"));
        poll();

        EXPECT_TRUE(console.contains(c.line)) << console.lines().join('\n').toStdString();
        EXPECT_TRUE(provider->predictions().isEmpty());
        EXPECT_TRUE(console.contains("예측 업데이트 완료: 0개 전략"));
        EXPECT_EQ(changes(), 2); // the road, then the emptied predictions
        // The record of the good reply survives: a bad reply is rejected before the store is
        // touched, even when the fault sits in a history entry.
        EXPECT_EQ(provider->generateFullHistoryForStrategy(gp).size(), 1);
        // The cache holds the twelve-hand road, so saving the road does not depend on its
        // predictions.
        EXPECT_EQ(nlohmann::json::parse(stored(SvgDataProvider::cacheKey).toStdString()).size(), 12u);
    }
}

// The service sends its history newest first; the store keeps the newest turns.
TEST_F(ProviderTest, TheStoreKeepsTheHundredHighestTurnsPerStrategyAndAnEmptyHistoryChangesNothing) {
    std::vector<ScoredTurn> history;
    // Turns 160 down to 11 make 150 records, 50 over the limit, in the newest-first order of the
    // service.
    for (std::int64_t turn = 160; turn >= 11; --turn) history.push_back({turn, gp, 0.4, "Banker", true});
    servePredictions(predictJson(sixStrategies(), history));
    start();
    serveRoad(roadOfLength(160, "2"));
    poll();

    auto kept = provider->generateFullHistoryForStrategy(gp);
    ASSERT_EQ(kept.size(), 100);
    EXPECT_EQ(kept.first().turnNumber, 160);
    // Of turns 11 to 160 the lowest fifty, 11 to 60, are dropped, which leaves 61 to 160.
    EXPECT_EQ(kept.last().turnNumber, 61);
    // The log counts the entries handed to the store, not the 100 that remain.
    EXPECT_TRUE(console.contains("[TAVEN] Saved 150 history entries for current session"));

    // An empty history is a valid reply: the predictions are replaced, but the session's stored
    // records are not cleared for it.
    servePredictions(predictJson(sixStrategies(), {}));
    serveRoad(roadOfLength(161, "2"));
    poll();
    EXPECT_EQ(provider->generateFullHistoryForStrategy(gp).size(), 100);
    EXPECT_EQ(provider->predictions().size(), 6);
}

TEST_F(ProviderTest, AReplyReplacesTheCurrentSessionsHistoryOnly) {
    PredictionHistory other;
    other.strategy = gp;
    other.gameSessionId = QStringLiteral("elsewhere_1");
    // Saved before the provider starts, so this record stands first in the list for gp and belongs
    // to a session the provider never had.
    PredictionHistoryManager::saveHistory(other);

    servePredictions(predictJson(sixStrategies(), {{12, gp, 0.3, "Banker", true}, {11, gp, 0.6, "Banker", false}}));
    start();
    serveRoad(roadOfLength(12, "2"));
    poll();
    // The second reply repeats turns 12 and 11 and adds 13. Adding it without clearing the session
    // first would leave five records for this session instead of three.
    servePredictions(predictJson(sixStrategies(), {{13, gp, 0.3, "Player", false}, {12, gp, 0.3, "Banker", true},
                                                   {11, gp, 0.6, "Banker", false}}));
    serveRoad(roadOfLength(13, "2"));
    poll();

    QList<std::int64_t> turns;
    for (const auto& h : provider->generateFullHistoryForStrategy(gp)) turns << h.turnNumber;
    EXPECT_EQ(turns, (QList<std::int64_t>{13, 12, 11}));
    // The table itself holds all sessions: three records of the current one plus the one saved by
    // hand, which the provider's own query leaves out.
    EXPECT_EQ(PredictionHistoryManager::getHistories(gp).size(), 4);
    EXPECT_EQ(PredictionHistoryManager::getHistories(gp).first().gameSessionId, "elsewhere_1");
}

TEST_F(ProviderTest, AfterANewSessionThereIsNoHistoryUntilTheNextReply) {
    servePredictions(predictJson(sixStrategies(), {{11, gp, 0.38, "Banker", true}}));
    start();
    serveRoad(roadOfLength(11, "2"));
    poll();
    ASSERT_EQ(provider->generateFullHistoryForStrategy(gp).size(), 1);

    // A new shoe with fewer than 10 hands: no request, no history.
    serveRoad(roadOfLength(3, "0"));
    // Falling from 11 hands to 3 is a drop of more than five, which is enough on its own to start
    // a new session.
    poll();
    EXPECT_TRUE(provider->generateFullHistoryForStrategy(gp).isEmpty());
    // Asks the table directly, since the provider's query filters by session and would look empty
    // even if the old records were still there.
    EXPECT_TRUE(PredictionHistoryManager::getHistories(gp).isEmpty());
    EXPECT_TRUE(provider->predictions().isEmpty());
}

TEST(PredictionHistoryManagerTest, KeepsTheHundredHighestTurnsPerStrategyAndClearsBySession) {
    // This test runs without the fixture, so it empties the static table itself, here and at the
    // end.
    PredictionHistoryManager::clearAll();
    auto record = [](const QString& strategy, std::int64_t turn, const QString& session) {
        PredictionHistory h;
        h.strategy = strategy;
        h.turnNumber = turn;
        h.gameSessionId = session;
        return h;
    };
    // Saved oldest first, the first saved goes; saved newest first, the last saved goes.
    for (int turn = 1; turn <= 101; ++turn) PredictionHistoryManager::saveHistory(record("a", turn, "s1"));
    // In this order turn 1 arrives as the 101st record and is itself the lowest, so it is dropped
    // right after being added.
    for (int turn = 101; turn >= 1; --turn) PredictionHistoryManager::saveHistory(record("c", turn, "s1"));
    PredictionHistoryManager::saveHistory(record("b", 1, "s2"));
    EXPECT_EQ(PredictionHistoryManager::getHistories("a").size(), 100);
    // Turn 101 pushed the list to 101 records, and turn 1, the lowest, went.
    EXPECT_EQ(PredictionHistoryManager::getHistories("a").first().turnNumber, 2);
    EXPECT_EQ(PredictionHistoryManager::getHistories("a").last().turnNumber, 101);
    EXPECT_EQ(PredictionHistoryManager::getHistories("c").size(), 100);
    EXPECT_EQ(PredictionHistoryManager::getHistories("c").first().turnNumber, 101);
    EXPECT_EQ(PredictionHistoryManager::getHistories("c").last().turnNumber, 2);
    // Asking for an unknown strategy must not create a list for it; the exact list of names
    // checked further down would show it.
    EXPECT_TRUE(PredictionHistoryManager::getHistories("none").isEmpty());

    PredictionHistoryManager::clearHistoriesBySession("s1");
    EXPECT_TRUE(PredictionHistoryManager::getHistories("a").isEmpty());
    EXPECT_TRUE(PredictionHistoryManager::getHistories("c").isEmpty());
    EXPECT_EQ(PredictionHistoryManager::getHistories("b").size(), 1);
    auto strategies = PredictionHistoryManager::strategies();
    // The names come from a hash in no fixed order, so they are sorted before the comparison.
    std::sort(strategies.begin(), strategies.end());
    EXPECT_EQ(strategies, (QList<QString>{"a", "b", "c"})); // emptied lists stay
    PredictionHistoryManager::clearAll();
}

TEST_F(ProviderTest, LifetimeRecordsAreFetchedWithThePredictionsAndAFailureIsLoggedOnce) {
    servePredictions(predictJson(sixStrategies(), {{11, gp, 0.38, "Banker", true}}));
    server.setReply("/api/stats", {503, "The archive is off\n", "text/plain; charset=utf-8"});
    askForLifetimeStats = true;
    start();
    for (int length : {10, 11, 12}) {
        serveRoad(roadOfLength(length, "2"));
        poll();
        // One stats request is expected per new hand, so lengths 10, 11 and 12 give counts 1, 2
        // and 3. It is waited for separately because poll() may return before it is sent.
        ASSERT_TRUE(testing::waitUntil([&] { return server.requestCount("/api/stats") == length - 9; }));
    }
    ASSERT_TRUE(testing::waitUntil([&] { return console.lines().contains("[TAVEN] Error fetching lifetime stats: status 503"); }));
    EXPECT_EQ(console.lines().count("[TAVEN] Error fetching lifetime stats: status 503"), 1) << "logged once, not per hand";
    EXPECT_FALSE(provider->lifetimeStats().has_value());

    const QByteArray record = R"({"strategy":"항상 뱅커","predictions":2,"hits":1,"hitRate":0.5,"low":0.09,"high":0.91})";
    server.setReply("/api/stats", {200, R"({"shoes":1,"hands":13,"player":6,"banker":7,"strategies":[],"overall":)" +
                                            record + R"(,"alwaysBanker":)" + record + "}"});
    // The thirteenth hand triggers the next stats request, which now gets a good reply.
    serveRoad(roadOfLength(13, "2"));
    poll();
    ASSERT_TRUE(testing::waitUntil([&] { return provider->lifetimeStats().has_value(); }));
    EXPECT_EQ(provider->lifetimeStats()->hands, 13);
    EXPECT_EQ(server.requests().last().headers.value("x-api-key"), "test-key");
}

} // namespace
} // namespace tivra
