// The provider against a service that stalls, times out and answers late: one request of each kind
// out at a time, the road never held back by the predictions, and no reply applied to a road or a
// session it does not belong to.
#include "testing/provider_fixture.hpp"
#include "testing/wait.hpp"

namespace tivra {
namespace {

using namespace std::chrono_literals;
using testing::predictJson;
using testing::ProviderTest;
using testing::roadOf;
using testing::roadOfLength;
using testing::sixStrategies;
using testing::waitUntil;

using testing::gp;
const QByteArray road = "/api/svgdata";
const QByteArray predict = "/api/predict";

class SlowServiceTest : public ProviderTest {
protected:
    // A tick whose road request gets an answer (or its error), without waiting for predictions.
    void tickUntilRoadAnswered() {
        QSignalSpy finished(provider.get(), &SvgDataProvider::pollFinished);
        provider->fetchSvgData();
        ASSERT_TRUE(finished.count() > 0 || finished.wait(5000)) << "the road request did not end";
    }
    std::vector<qsizetype> gpTurns() const {
        std::vector<qsizetype> turns;
        for (const auto& h : PredictionHistoryManager::getHistories(gp)) turns.push_back(h.turnNumber);
        return turns;
    }
};

TEST_F(SlowServiceTest, AStalledRoadRequestIsTheOnlyOneAndTheNewestRoadShowsWhenTheServiceAnswers) {
    start();
    serveRoad(roadOf("PBP", "1"));
    poll();
    server.hold(road);

    for (int tick = 0; tick < 5; ++tick) {
        provider->fetchSvgData();
        ASSERT_TRUE(waitUntil([&] { return server.waiting(road) == 1; }));
    }
    EXPECT_TRUE(provider->isLoading());
    EXPECT_EQ(provider->results().size(), 3);

    // The table moved on while the service stalled; its answer is shown as it arrives.
    serveRoad(roadOf("PBPBB", "1"));
    resetChanges();
    QSignalSpy finished(provider.get(), &SvgDataProvider::pollFinished);
    server.release(road);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(outcomes(), (QStringList{"Player", "Banker", "Player", "Banker", "Banker"}));
    EXPECT_EQ(changes(), 1);

    // The next tick asks again; no request was sent while one was out.
    poll();
    EXPECT_EQ(server.requestCount(road), 3);
}

TEST_F(SlowServiceTest, ATimedOutRoadRequestIsLoggedAndTheNextTickAsksAgain) {
    timeLimit = 200ms;
    start();
    serveRoad(roadOf("PBP", "1"));
    poll();
    server.hold(road);
    console.clear();
    resetChanges();

    tickUntilRoadAnswered();
    EXPECT_EQ(console.lines(), QStringList{"fetchSvgData 예외 발생: the service did not answer within 200 ms"});
    EXPECT_EQ(provider->lastError(), "the service did not answer within 200 ms");
    EXPECT_FALSE(provider->isLoading());
    EXPECT_EQ(changes(), 0);
    EXPECT_EQ(provider->results().size(), 3);

    // The service answers again: the first tick after it shows the newest road.
    serveRoad(roadOf("PBPP", "1"));
    server.release(road);
    poll();
    EXPECT_EQ(provider->results().size(), 4);
    EXPECT_TRUE(provider->lastError().isEmpty());
    EXPECT_EQ(server.requestCount(road), 3);
}

TEST_F(SlowServiceTest, AStalledPredictionRequestNeverHoldsBackTheRoad) {
    start();
    server.hold(predict);
    for (int hands = 10; hands <= 12; ++hands) {
        SCOPED_TRACE(hands);
        serveRoad(roadOfLength(hands, "2"));
        resetChanges();
        tickUntilRoadAnswered();
        EXPECT_EQ(provider->results().size(), hands);
        EXPECT_EQ(provider->currentResultCount(), hands);
        EXPECT_EQ(changes(), 1);
        EXPECT_TRUE(provider->predictions().isEmpty());
        ASSERT_TRUE(waitUntil([&] { return server.waiting(predict) == 1; }));
    }
    EXPECT_EQ(server.requestCount(predict), 1);
    provider->waitForCacheWrites();
    EXPECT_EQ(nlohmann::json::parse(stored(SvgDataProvider::cacheKey).toStdString()).size(), 12u);

    // The answer for the 10th hand is newer than what is shown, so it is applied; the road has
    // moved on, so the predictions are asked for once more.
    resetChanges();
    server.answer(predict, 0, {200, predictJson(sixStrategies(), {{11, gp, 0.4, "Banker", true}})});
    ASSERT_TRUE(waitUntil([&] { return provider->predictions().size() == 6; }));
    EXPECT_EQ(changes(), 1);
    ASSERT_TRUE(waitUntil([&] { return server.waiting(predict) == 1; }));
    EXPECT_EQ(server.requestCount(predict), 2);

    server.answer(predict, 0,
                  {200, predictJson(sixStrategies(), {{12, gp, 0.4, "Banker", true}, {11, gp, 0.4, "Banker", true}})});
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_EQ(gpTurns(), (std::vector<qsizetype>{12, 11}));
    EXPECT_EQ(server.requestCount(predict), 2);
}

TEST_F(SlowServiceTest, APredictionReplyThatArrivesAfterANewShoeBeganIsDropped) {
    start();
    server.hold(predict);
    serveRoad(roadOfLength(12, "2"));
    tickUntilRoadAnswered();
    const QString oldSession = provider->currentSessionId();
    ASSERT_TRUE(waitUntil([&] { return server.waiting(predict) == 1; }));

    // A new shoe (its first record differs) is shown before the old shoe's answer comes.
    clock->advance(3s);
    serveRoad(roadOfLength(11, "0"));
    tickUntilRoadAnswered();
    const QString newSession = provider->currentSessionId();
    ASSERT_NE(newSession, oldSession);
    EXPECT_TRUE(provider->isNewGame());

    resetChanges();
    console.clear();
    server.answer(predict, 0,
                  {200, predictJson(sixStrategies(), {{12, gp, 0.4, "Banker", true}, {11, gp, 0.4, "Player", false}})});
    // The old shoe's answer is dropped and the new shoe's predictions are asked for.
    ASSERT_TRUE(waitUntil([&] { return server.waiting(predict) == 1; }));
    EXPECT_EQ(server.requestCount(predict), 2);
    EXPECT_TRUE(provider->predictions().isEmpty());
    EXPECT_TRUE(PredictionHistoryManager::getHistories(gp).isEmpty());
    EXPECT_EQ(changes(), 0);
    EXPECT_FALSE(console.contains("[TAVEN] Clearing and updating history for session: " + newSession));

    server.answer(predict, 0, {200, predictJson(sixStrategies(), {{11, gp, 0.7, "Player", true}})});
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_EQ(provider->predictions().size(), 6);
    const auto history = provider->generateFullHistoryForStrategy(gp);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].gameSessionId, newSession);
    EXPECT_EQ(history[0].actualOutcome, "Player");
}

TEST_F(SlowServiceTest, AReplyForARoadThatFellBelowTenHandsIsDropped) {
    start();
    server.hold(predict);
    serveRoad(roadOfLength(10, "2"));
    tickUntilRoadAnswered();
    ASSERT_TRUE(waitUntil([&] { return server.waiting(predict) == 1; }));

    // Same shoe, four hands fewer (a correction on the table): nothing to predict for.
    serveRoad(roadOfLength(6, "2"));
    tickUntilRoadAnswered();
    ASSERT_FALSE(provider->isAnalysisReady());

    server.answer(predict, 0, {200, predictJson(sixStrategies(), {{11, gp, 0.4, "Banker", true}})});
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_TRUE(provider->predictions().isEmpty());
    EXPECT_TRUE(PredictionHistoryManager::getHistories(gp).isEmpty());
    EXPECT_EQ(server.requestCount(predict), 1);
}

TEST_F(SlowServiceTest, ATimedOutPredictionRequestEmptiesThePredictionsAndTheNextTickAsksAgain) {
    timeLimit = 200ms;
    servePredictions(predictJson(sixStrategies(), {}));
    start();
    serveRoad(roadOfLength(10, "2"));
    poll();
    ASSERT_EQ(provider->predictions().size(), 6);

    server.hold(predict);
    serveRoad(roadOfLength(11, "2"));
    console.clear();
    resetChanges();
    poll();
    EXPECT_TRUE(console.contains("[TAVEN] Error fetching predictions: the service did not answer within 200 ms"))
        << console.lines().join('\n').toStdString();
    EXPECT_TRUE(provider->predictions().isEmpty());
    EXPECT_EQ(provider->results().size(), 11);
    EXPECT_EQ(changes(), 2); // the road, then the emptied predictions

    // The road is unchanged, but its predictions are still owed.
    server.release(predict);
    poll();
    EXPECT_EQ(provider->predictions().size(), 6);
    EXPECT_EQ(server.requestCount(predict), 3);
}

} // namespace
} // namespace tivra
