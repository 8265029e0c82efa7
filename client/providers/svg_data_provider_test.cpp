/*
 * Runs the road data provider against a test server, a preference store, a hand-moved clock and a
 * captured console, and checks what a poll leaves in memory, in the log and in the store. The
 * usual order is start(), a reply set with serveRoad() or setReply(), poll(), then the
 * expectations. Log lines and the change count add up across polls, so console.clear() and
 * resetChanges() stand between the preparing poll and the one under test. Session ids and save
 * times come from the clock, which is why they can be written out exactly and why some tests
 * advance it first.
 */
#include "testing/provider_fixture.hpp"
#include "services/offline_probe.hpp"
#include "testing/wait.hpp"

#include <QFile>

#include <atomic>

namespace tivra {
namespace {

using namespace std::chrono_literals;
using testing::ProviderTest;
using testing::Rec;
using testing::roadJson;
using testing::roadOf;
using testing::roadOfLength;

// These two frame the log block of a road update. The cache tests also search for the closing line
// to find where the road's own lines end, so its trailing newline has to match exactly.
const QString equals42 = QString(42, QLatin1Char('='));
const QString closing = QString(59, QLatin1Char('=')) + QLatin1Char('\n');

// The whole path of a first road: the store is wiped at start, the road opens a session, and the
// results are cached under that session with no backup yet.
TEST_F(ProviderTest, FirstRoadStartsASessionOnAFreshStore) {
    // A key the provider does not use, so its absence after start() shows that the whole store is
    // emptied and not just the provider's own keys.
    ASSERT_TRUE(store->setString(QStringLiteral("left_over"), QStringLiteral("from an earlier run")));
    start();
    EXPECT_EQ(stored(QStringLiteral("left_over")), "<none>");
    EXPECT_EQ(console.lines(), QStringList{"All data cleared: cache and memory initialized"});
    console.clear();

    serveRoad(roadOf("PBT", "3"));
    poll();

    // The id is the dataX of the first record, an underscore and the clock's milliseconds, here
    // "3" and 1700000000000.
    const QString session = QStringLiteral("3_1700000000000");
    EXPECT_EQ(provider->currentSessionId(), session);
    // The list is compared whole, so the order counts too: the session is settled before the
    // results are replaced, and the summary comes after both. The tie is left out of the summary,
    // which leaves P:1 and B:1 from three hands.
    EXPECT_EQ(console.lines(), (QStringList{
                                   "[TAVEN] _isNewGameSession: _lastSvgData is empty -> new session",
                                   "[TAVEN] New game session detected",
                                   "[TAVEN] Session changed from:  to: " + session,
                                   "데이터 길이 변경 감지: 이전=0, 새로운=3",
                                   "\n[새로운 게임 결과 감지] " + equals42,
                                   "이전 결과 수: 0",
                                   "현재 세션 ID: " + session,
                                   "새로운 결과 수: 3",
                                   "업데이트된 결과 수: 3",
                                   "[TAVEN][SUMMARY] Last: Banker | Recent5 -> P:1, B:1 | Seq: P,B",
                                   "예측 업데이트 완료: 0개 전략",
                                   closing,
                               }));
    // Three hands are too few for analysis, so no prediction request follows and the road is the
    // single change. Tests with roads of twelve hands expect a second change for the predictions.
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(outcomes(), (QStringList{"Player", "Banker", "Tie"}));
    EXPECT_EQ(provider->currentResultCount(), 3);
    EXPECT_FALSE(provider->isAnalysisReady());
    EXPECT_FALSE(provider->isNewGame());
    EXPECT_EQ(server.requestCount("/api/predict"), 0);

    // Oldest first. The first record carries the dataX given to roadOf, the later ones their
    // index, hence 3, 1, 2.
    EXPECT_EQ(stored(SvgDataProvider::cacheKey), R"([{"outcome":"Player","dataX":"3","dataY":"0"},)"
                                                 R"({"outcome":"Banker","dataX":"1","dataY":"1"},)"
                                                 R"({"outcome":"Tie","dataX":"2","dataY":"2"}])");
    // The write copies the old cache to the backup key, and on a fresh store there was nothing to
    // copy.
    EXPECT_EQ(stored(SvgDataProvider::backupKey), "<none>");
    EXPECT_EQ(stored(SvgDataProvider::sessionKey), session);
    EXPECT_EQ(stored(SvgDataProvider::resultCountKey), "3");
    EXPECT_EQ(stored(SvgDataProvider::lastUpdateTimeKey), formatLocalTimestamp(clock->now()));
}

TEST_F(ProviderTest, AnUnchangedRoadWritesNothingAndNotifiesNobody) {
    start();
    serveRoad(roadOf("PBB", "1"));
    poll();
    const QString firstCache = stored(SvgDataProvider::cacheKey);
    const QString savedAt = stored(SvgDataProvider::lastUpdateTimeKey);
    resetChanges();
    console.clear();
    // Without this step a needless second save would store the same time again and the comparison
    // with savedAt could not show it.
    clock->advance(1s);

    poll();

    EXPECT_EQ(changes(), 0);
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('|').toStdString();
    // Any write would have moved the existing copy into the backup, so a backup that is still
    // missing shows that the store was not touched.
    EXPECT_EQ(stored(SvgDataProvider::backupKey), "<none>");
    EXPECT_EQ(stored(SvgDataProvider::cacheKey), firstCache);
    EXPECT_EQ(stored(SvgDataProvider::lastUpdateTimeKey), savedAt);

    // The next change is written, with the copy before it as the backup.
    serveRoad(roadOf("PBBP", "1"));
    poll();
    EXPECT_EQ(stored(SvgDataProvider::backupKey), firstCache);
    EXPECT_EQ(nlohmann::json::parse(stored(SvgDataProvider::cacheKey).toStdString()).size(), 4u);
    EXPECT_EQ(stored(SvgDataProvider::lastUpdateTimeKey), formatLocalTimestamp(clock->now()));
}

TEST_F(ProviderTest, ARoadThatShrinksByMoreThanFiveStartsANewSession) {
    struct Case {
        int newLength;
        bool newSession;
    };
    // The limit sits between the first two cases: 40 to 34 loses six hands and starts a session,
    // 40 to 35 loses exactly five and keeps it, as does 40 to 39.
    for (const Case c : {Case{34, true}, Case{35, false}, Case{39, false}}) {
        SCOPED_TRACE(c.newLength);
        start();
        serveRoad(roadOfLength(40, "7"));
        poll();
        const QString firstSession = provider->currentSessionId();
        console.clear();
        resetChanges();
        // Both roads begin with dataX 7, so a new session differs from the first only by its time.
        // With the clock standing still the two ids would be equal and the check below would fail
        // for 34.
        clock->advance(2s);

        serveRoad(roadOfLength(c.newLength, "7"));
        poll();

        const QString shrinkLine = QStringLiteral("[TAVEN] _isNewGameSession: Data count decreased from 40 to %1 "
                                                  "-> new session")
                                       .arg(c.newLength);
        EXPECT_EQ(console.contains(shrinkLine), c.newSession);
        EXPECT_EQ(provider->currentSessionId() != firstSession, c.newSession);
        // The change of length is logged in all three cases; only the line about the new session
        // depends on the size of the drop.
        EXPECT_TRUE(console.contains(QStringLiteral("데이터 길이 변경 감지: 이전=40, 새로운=%1").arg(c.newLength)));
        EXPECT_EQ(changes(), 2); // the road, then its predictions
        EXPECT_EQ(provider->results().size(), c.newLength);
        EXPECT_FALSE(provider->isNewGame()); // the first record is the same
    }
}

TEST_F(ProviderTest, AChangedFirstRecordStartsANewGameAndDropsTheOldSessionsHistory) {
    start();
    serveRoad(roadOfLength(12, "12.5"));
    poll();
    const QString oldSession = provider->currentSessionId();
    ASSERT_EQ(oldSession, "12.5_1700000000000");
    PredictionHistory old;
    old.strategy = QStringLiteral("푸리에 급수");
    old.gameSessionId = oldSession;
    // A record of a session that is neither the old nor the new one. It has to survive, which
    // shows that the clearing goes by session id and does not empty the strategy's list.
    PredictionHistory unrelated = old;
    unrelated.gameSessionId = QStringLiteral("9_1600000000000");
    PredictionHistoryManager::saveHistory(old);
    PredictionHistoryManager::saveHistory(unrelated);
    console.clear();
    resetChanges();
    clock->advance(5s);

    // Twelve hands again and an equal last record: neither the length nor the newest hand gives
    // the change away, so the first record's dataX alone decides.
    serveRoad(roadOf("BBPPBBPPBBPP", "3.0"));
    poll();

    EXPECT_EQ(provider->currentSessionId(), "3.0_1700000005000");
    EXPECT_TRUE(provider->isNewGame());
    EXPECT_EQ(changes(), 2); // the road, then its predictions
    const QStringList lines = console.lines();
    // The reason comes first, then the switch of ids, then the clearing, which names the old
    // session and so needs its id after the new one is made.
    EXPECT_EQ(lines.mid(0, 4), (QStringList{
                                   "[TAVEN] _isNewGameSession: First item dataX changed from 12.5 to 3.0 -> new session",
                                   "[TAVEN] New game session detected",
                                   "[TAVEN] Session changed from: 12.5_1700000000000 to: 3.0_1700000005000",
                                   "[TAVEN] Clearing history for old session: 12.5_1700000000000",
                               }));
    // The last records are equal here, so the walk from the front finds the change.
    EXPECT_EQ(lines.mid(4, 3),
              (QStringList{"데이터 변경 감지 (인덱스 0):", "  이전: B (12.5, 0)", "  새로운: B (3.0, 0)"}));
    EXPECT_TRUE(console.contains("새로운 게임 시작 감지!"));
    EXPECT_TRUE(console.contains("이전 게임 마지막 결과: Player (11, 5)"));
    EXPECT_TRUE(console.contains("새 게임 첫 결과: Banker (3.0, 0)"));
    const auto& kept = PredictionHistoryManager::getHistories(QStringLiteral("푸리에 급수"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].gameSessionId, "9_1600000000000");

    // The next update that is not a new game clears the flag.
    auto longer = roadOf("BBPPBBPPBBPPB", "3.0");
    serveRoad(longer);
    poll();
    EXPECT_FALSE(provider->isNewGame());
    EXPECT_EQ(provider->currentSessionId(), "3.0_1700000005000");
}

TEST_F(ProviderTest, DifferentLastRecordIsReportedAsANewResult) {
    start();
    serveRoad(roadOf("PPB", "1"));
    poll();
    console.clear();
    auto road = roadOf("PPB", "1");
    // The length and dataX stay the same and dataY goes from 2 to 1. A last record that differs in
    // its position alone still counts as a new result.
    road.back() = Rec{"2", "1", "B", "banker-circle"};
    serveRoad(road);
    poll();
    EXPECT_EQ(console.lines().mid(0, 3),
              (QStringList{"새로운 결과 감지:", "  이전 마지막: B (2, 2)", "  새로운 마지막: B (2, 1)"}));
}

TEST_F(ProviderTest, AChangedTypeAloneIsAChange) {
    start();
    serveRoad(roadOf("PPB", "1"));
    poll();
    console.clear();
    resetChanges();
    auto road = roadOf("PPB", "1");
    // The middle record is changed so that the length and the last record agree and the walk over
    // the indexes has to find it, at index 1.
    road[1].type = QStringLiteral("something-else");
    serveRoad(road);
    poll();
    // The log prints the text and the position but not the type, so the previous and the new line
    // read the same here.
    EXPECT_EQ(console.lines().mid(0, 3),
              (QStringList{"데이터 변경 감지 (인덱스 1):", "  이전: P (1, 1)", "  새로운: P (1, 1)"}));
    EXPECT_EQ(changes(), 1);
}

TEST_F(ProviderTest, KeepsTheNewest600Results) {
    start();
    serveRoad(roadOfLength(605, "0"));
    poll();
    // Of 605 hands the five oldest, dataX 0 to 4, are dropped, which leaves 5 to 604.
    EXPECT_EQ(provider->results().size(), 600);
    EXPECT_EQ(provider->results().first().dataX, "5");
    EXPECT_EQ(provider->results().last().dataX, "604");
    // The count is the length of the road as served, not of the trimmed list; the stored count
    // follows the same rule, while the cached array holds 600.
    EXPECT_EQ(provider->currentResultCount(), 605);
    EXPECT_TRUE(console.contains("새로운 결과 수: 605"));
    EXPECT_TRUE(console.contains("업데이트된 결과 수: 600"));
    EXPECT_EQ(nlohmann::json::parse(stored(SvgDataProvider::cacheKey).toStdString()).size(), 600u);
    EXPECT_EQ(stored(SvgDataProvider::resultCountKey), "605");
}

// By the rule the service counts hands by: the type first, then the text.
TEST_F(ProviderTest, MapsRecordsToOutcomesAsTheServiceCountsThem) {
    // Each row is dataX, dataY, text and type. Where the two disagree the type wins: text P with
    // type Banker is a Banker hand. A type that names no outcome, such as "other", leaves it to
    // the text, and a record where neither helps becomes Unknown. Case does not matter, and
    // "player-circle" counts as Player.
    const std::vector<std::pair<Rec, QString>> cases{
        {{"1", "0", "P", "other"}, "Player"},     {{"2", "0", "B", ""}, "Banker"},
        {{"3", "0", "T", ""}, "Tie"},             {{"4", "0", "X", ""}, "Unknown"},
        {{"5", "0", "X", "Banker"}, "Banker"},    {{"6", "0", "", "Banker"}, "Banker"},
        {{"7", "0", "", "Player"}, "Player"},     {{"8", "0", "", "Tie"}, "Tie"},
        {{"9", "0", "", "banker"}, "Banker"},     {{"10", "0", "p", "Player"}, "Player"},
        {{"11", "0", "P", "Banker"}, "Banker"},   {{"12", "0", "b", "player-circle"}, "Player"},
    };
    std::vector<Rec> road;
    QStringList expected;
    for (const auto& [record, word] : cases) {
        road.push_back(record);
        expected << word;
    }
    start();
    // All rows go out as one road, so this also shows that an Unknown record keeps its place in
    // the results instead of being dropped.
    serveRoad(road);
    poll();
    EXPECT_EQ(outcomes(), expected);
}

TEST_F(ProviderTest, SummaryLineReadsTheNewestFivePlayerOrBankerHands) {
    struct Case {
        QString pattern;
        QString line;
    };
    // Ties and unknown hands are skipped before the five are taken. PPPBBBPBT without its tie ends
    // in B,B,B,P,B, which gives P:1 and B:4; PTBBTP has just four such hands, so the counts add up
    // to four; TTX has none, so the last hand is a dash and the sequence is blank.
    const Case cases[] = {
        {"PTBBTP", "[TAVEN][SUMMARY] Last: Player | Recent5 -> P:2, B:2 | Seq: P,B,B,P"},
        {"PPPBBBPBT", "[TAVEN][SUMMARY] Last: Banker | Recent5 -> P:1, B:4 | Seq: B,B,B,P,B"},
        {"TTX", "[TAVEN][SUMMARY] Last: - | Recent5 -> P:0, B:0 | Seq: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        start();
        serveRoad(roadOf(c.pattern, "1"));
        console.clear();
        poll();
        EXPECT_TRUE(console.contains(c.line)) << console.lines().join('\n').toStdString();
    }
}

TEST_F(ProviderTest, EmptyRoadWaitsForANewGame) {
    start();
    serveRoad(roadOfLength(12, "4"));
    poll();
    const QString session = provider->currentSessionId();
    const QString cache = stored(SvgDataProvider::cacheKey);
    const QString savedAt = stored(SvgDataProvider::lastUpdateTimeKey);
    console.clear();
    resetChanges();
    clock->advance(1s);

    // An empty array is a valid reply that holds no hands. Memory is emptied and the screens are
    // told, but the stored copy stays as it was, unlike after a refused request.
    server.setReply("/api/svgdata", {200, "[]"});
    poll();

    EXPECT_EQ(console.lines(), QStringList{"[TAVEN] Empty svgDataList received, entering new game wait state"});
    EXPECT_EQ(changes(), 1);
    EXPECT_TRUE(provider->isNewGame());
    EXPECT_FALSE(provider->isAnalysisReady());
    EXPECT_TRUE(provider->results().isEmpty());
    EXPECT_TRUE(provider->predictions().isEmpty());
    EXPECT_EQ(provider->currentResultCount(), 0);
    // The old id is kept while waiting, because the next road still needs it to clear that
    // session's history.
    EXPECT_EQ(provider->currentSessionId(), session);
    EXPECT_EQ(stored(SvgDataProvider::cacheKey), cache);
    EXPECT_EQ(stored(SvgDataProvider::lastUpdateTimeKey), savedAt);

    console.clear();
    serveRoad(roadOf("PB", "0"));
    poll();
    EXPECT_TRUE(console.contains("[TAVEN] _isNewGameSession: _lastSvgData is empty -> new session"));
    EXPECT_TRUE(console.contains("[TAVEN] Clearing history for old session: " + session));
    EXPECT_EQ(provider->currentSessionId(), "0_1700000001000");
    // The road after an empty one starts a session, but there is no earlier first record to
    // compare with, so the flag set by the empty road goes off.
    EXPECT_FALSE(provider->isNewGame());
    EXPECT_EQ(provider->results().size(), 2);
}

TEST_F(ProviderTest, ARefusedRoadRequestClearsStoreAndState) {
    start();
    serveRoad(roadOfLength(12, "4"));
    poll();
    ASSERT_TRUE(provider->isAnalysisReady());
    console.clear();
    resetChanges();

    // A refusal is handled apart from other failures: memory and store are both cleared, where an
    // unreadable reply leaves them alone.
    server.setReply("/api/svgdata", {401, "Unauthorized\n", "text/plain; charset=utf-8"});
    poll();

    EXPECT_EQ(console.lines(), (QStringList{"응답 코드: 401, 응답 내용: Unauthorized\n",
                                            "All data cleared: cache and memory initialized"}));
    EXPECT_EQ(changes(), 1);
    EXPECT_TRUE(provider->results().isEmpty());
    EXPECT_TRUE(provider->predictions().isEmpty());
    EXPECT_FALSE(provider->isAnalysisReady());
    EXPECT_FALSE(provider->isNewGame());
    EXPECT_TRUE(provider->currentSessionId().isEmpty());
    EXPECT_EQ(provider->currentResultCount(), 0);
    // All five keys have to go together, since a count or session left without its results would
    // describe a road that is no longer stored.
    for (const QString& key : {SvgDataProvider::cacheKey, SvgDataProvider::backupKey, SvgDataProvider::sessionKey,
                               SvgDataProvider::resultCountKey, SvgDataProvider::lastUpdateTimeKey})
        EXPECT_EQ(stored(key), "<none>") << key.toStdString();

    // Every refused poll clears again; the first road after it starts a new session.
    poll();
    EXPECT_EQ(changes(), 2);
    serveRoad(roadOfLength(12, "4"));
    poll();
    // The clock has not moved, so the new id reads the same as the first one. It is the empty id
    // checked after the refusal that shows it was made anew.
    EXPECT_EQ(provider->currentSessionId(), "4_1700000000000");
    EXPECT_EQ(provider->results().size(), 12);
}

TEST_F(ProviderTest, AFailedPollChangesNothing) {
    struct Case {
        const char* name;
        QByteArray body;
        QString error;
    };
    // In the third case the first record is valid and the second is not. One bad record rejects
    // the whole reply, so no half-read road replaces the one shown.
    const Case cases[] = {
        {"not JSON", "<html>", "the road reply is not valid JSON"},
        {"an object", R"({"DataX":"1"})", "the road reply is not a JSON array"},
        {"a number DataX", R"([{"DataX":"1","Text":"P"},{"DataX":3,"Text":"B"}])",
         "road record member \"DataX\" is not a string: 3"},
        {"an array element", R"([["1","0"]])", "road record is not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        serveRoad(roadOf("PBP", "1"));
        poll();
        const QString cache = stored(SvgDataProvider::cacheKey);
        const QString savedAt = stored(SvgDataProvider::lastUpdateTimeKey);
        console.clear();
        resetChanges();
        clock->advance(1s);

        server.setReply("/api/svgdata", {200, c.body});
        poll();

        EXPECT_EQ(console.lines(), QStringList{"fetchSvgData 예외 발생: " + c.error});
        // The same text goes to the log and to lastError(), while the old road stays on show and
        // no change is announced.
        EXPECT_EQ(provider->lastError(), c.error);
        EXPECT_EQ(changes(), 0);
        EXPECT_EQ(outcomes(), (QStringList{"Player", "Banker", "Player"}));
        EXPECT_EQ(stored(SvgDataProvider::cacheKey), cache);
        EXPECT_EQ(stored(SvgDataProvider::lastUpdateTimeKey), savedAt);
    }
}

TEST_F(ProviderTest, AStoppedServiceIsLoggedAndPolledAgain) {
    start();
    serveRoad(roadOf("PBP", "1"));
    poll();
    console.clear();
    server.close();

    poll();
    // An ASSERT, because the next line reads the first entry and must not do so on an empty list.
    // The text after the prefix comes from the network layer, so only the prefix is compared.
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines()[0].startsWith("fetchSvgData 예외 발생: ")) << console.lines()[0].toStdString();
    EXPECT_EQ(provider->results().size(), 3);
    EXPECT_FALSE(provider->isLoading());
}

// The platform's offline word pauses only a service on another host: a machine without a default
// route still reaches itself.
TEST_F(ProviderTest, OfflineProbeNeverPausesAServiceOnLoopback) {
    start();
    serveRoad(roadOfLength(10, "1"));
    offline = true;
    poll();
    // The count proves that the poll really went out while the machine was reported offline.
    EXPECT_EQ(server.requestCount("/api/svgdata"), 1);
    EXPECT_TRUE(provider->isAnalysisReady());
    EXPECT_EQ(provider->results().size(), 10);
}

TEST_F(ProviderTest, OfflineProbePausesAServiceOnAnotherHostWithoutSending) {
    // A documentation address: a request sent there would stay out (isLoading) or fail with a log line.
    ApiService remote(QStringLiteral("http://192.0.2.1:8081"), QStringLiteral("test-key"));
    // Built by hand, since this provider must point at another host. The poll timer, the lifetime
    // records and the table reading are switched off so that they send nothing of their own. The
    // provider gets a bare pointer to the ApiService, which is declared first and therefore
    // destroyed last.
    SvgDataProvider::Dependencies deps;
    deps.api = &remote;
    deps.clock = clock;
    deps.store = store;
    deps.isOffline = [] { return true; };
    deps.startPolling = false;
    deps.fetchLifetimeStats = false;
    deps.fetchReading = false;
    SvgDataProvider paused(std::move(deps));
    QSignalSpy finished(&paused, &SvgDataProvider::pollFinished);
    console.clear();
    paused.fetchSvgData();
    // No event loop runs between the call and this check, so a paused poll reports its end before
    // fetchSvgData() returns. It leaves no error and no log line, because being offline is not
    // treated as a failure.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(paused.isLoading());
    EXPECT_TRUE(paused.lastError().isEmpty());
    EXPECT_EQ(console.lines(), QStringList{});
}

// Loopback covers all of 127.x.x.x, ::1, and localhost in any case, with a trailing dot or as the
// last label, as in app.localhost. A name that merely begins with localhost, such as
// localhost.example.com, is another host, and so is a neighbour on the local network.
TEST(OfflineProbe, AppliesOnlyToServicesOnAnotherHost) {
    const struct {
        const char* url;
        bool applies;
    } cases[] = {
        {"http://127.0.0.1:8081", false},   {"http://127.8.9.10:8081", false}, {"http://localhost:8081", false},
        {"http://LOCALHOST.:8081", false},  {"http://[::1]:8081", false},      {"http://app.localhost:8081", false},
        {"http://192.168.1.20:8081", true}, {"http://orvane.lan:8081", true},  {"http://[2001:db8::1]:8081", true},
        {"http://localhost.example.com", true},
    };
    for (const auto& c : cases) EXPECT_EQ(offlineProbeApplies(QString::fromLatin1(c.url)), c.applies) << c.url;
}

TEST_F(ProviderTest, PollsEverySecondUntilDisposed) {
    serveRoad(roadOf("PB", "1"));
    api = std::make_unique<ApiService>(server.url(), QStringLiteral("test-key"));
    SvgDataProvider::Dependencies deps;
    deps.api = api.get();
    deps.clock = clock;
    deps.store = store;
    deps.isOffline = [] { return false; };
    // Shortened so that three polls arrive quickly. startPolling keeps its default here, so the
    // provider's own timer sends them and no test code calls poll().
    deps.pollInterval = 20ms;
    SvgDataProvider polling(std::move(deps));
    ASSERT_TRUE(testing::waitUntil([&] { return server.requestCount("/api/svgdata") >= 3; }));
    EXPECT_EQ(polling.results().size(), 2);

    polling.dispose();
    // A request sent just before dispose() may still be out. It is left to finish before the count
    // is taken, or it could look like a poll made afterwards.
    testing::waitUntil([&] { return !polling.isLoading(); });
    const auto after = server.requestCount("/api/svgdata");
    // The condition never holds, so this waits out its whole limit and gives a timer that was
    // still running the time to send again.
    testing::waitUntil([] { return false; }, 200);
    EXPECT_EQ(server.requestCount("/api/svgdata"), after);
}

// Writes that fail on purpose: the chosen key fails `failures` times (-1: always), then the real
// store takes over.
class FailingStore : public PreferenceStore {
public:
    using PreferenceStore::PreferenceStore;
    // Read on the worker's thread and, unlike the counter, not atomic: set it only while no write
    // is running.
    QString failingKey;
    std::atomic<int> failures = 0; // writes run on the store worker's thread

    // Looks at the batch's values and not at its copies. The provider writes cacheKey as a value
    // and fills the backup by a copy, so naming cacheKey refuses its cache save. The refusal comes
    // before the base class is reached, so nothing of the batch is stored, the backup included.
    std::expected<void, QString> apply(const Batch& batch) override {
        const bool touchesKey = std::any_of(batch.values.cbegin(), batch.values.cend(),
                                            [&](const auto& entry) { return entry.first == failingKey; });
        if (touchesKey && failures != 0) {
            if (failures > 0) --failures;
            return std::unexpected(QStringLiteral("disk full"));
        }
        return PreferenceStore::apply(batch);
    }
};

TEST_F(ProviderTest, CacheWritesThatKeepFailingWithoutABackupWaitOneTwoThreeSeconds) {
    // The store's folder cannot be made: a plain file stands where it should be.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath("blocked/tivra.ini");
    const QString error = "cannot create the preference folder " + dir.filePath("blocked");

    // Clearing the store at start needs the same folder, so that fails first and is logged on its
    // own. The provider carries on with its state in memory.
    start(std::make_shared<PreferenceStore>(path));
    EXPECT_EQ(console.lines(), QStringList{"Error clearing all data: " + error});
    console.clear();
    serveRoad(roadOf("PBP", "1"));
    poll();
    ASSERT_TRUE(testing::waitUntil([&] { return console.contains("Max retry attempts reached for cache save"); }));

    // One first write and three retries make four attempts, hence four "Error saving cache" lines
    // below but only three waits. The clock records the waits, so their lengths can be checked
    // without relying on real time.
    EXPECT_EQ(clock->waits(), (std::vector<std::chrono::milliseconds>{1s, 2s, 3s}));
    QStringList cacheLines = console.lines();
    // Drops everything up to and including the closing line of the road's block, which leaves the
    // cache messages.
    cacheLines.erase(cacheLines.begin(), cacheLines.begin() + cacheLines.indexOf(closing) + 1);
    EXPECT_EQ(cacheLines, (QStringList{
                              "Error saving cache: " + error,
                              "Cache save failed, attempt 1 of 3",
                              "Error saving cache: " + error,
                              "Cache save failed, attempt 2 of 3",
                              "Error saving cache: " + error,
                              "Cache save failed, attempt 3 of 3",
                              "Error saving cache: " + error,
                              "Max retry attempts reached for cache save",
                          }));
    // A save that fails for good costs only the stored copy: the results stay on show, and the
    // retries announce no further change.
    EXPECT_EQ(provider->results().size(), 3);
    EXPECT_EQ(changes(), 1);
}

TEST_F(ProviderTest, AFailedCacheWriteKeepsThePreviousCopyAndIsTriedAgain) {
    auto failing = std::make_shared<FailingStore>(storePath());
    start(failing);
    serveRoad(roadOf("PBB", "1"));
    poll();
    const QString previous = stored(SvgDataProvider::cacheKey);

    failing->failingKey = SvgDataProvider::cacheKey;
    // Exactly one refusal: the save of the four-hand road uses it up, and the retry finds the
    // counter at 0 and reaches the real store.
    failing->failures = 1;
    console.clear();
    serveRoad(roadOf("PBBP", "1"));
    poll();
    ASSERT_TRUE(testing::waitUntil([&] { return console.contains("Cache save failed, attempt 1 of 3"); }));
    // The write runs on the worker's thread and its outcome is posted back. This waits for both,
    // so the stored values can be read and the retry count is back to 0 before the last part.
    provider->waitForCacheWrites();

    // The retry a second later lands, with the copy before it as the backup.
    QStringList lines = console.lines();
    lines.erase(lines.begin(), lines.begin() + lines.indexOf(closing) + 1);
    EXPECT_EQ(lines, (QStringList{"Error saving cache: disk full", "Cache save failed, attempt 1 of 3"}));
    EXPECT_EQ(clock->waits(), (std::vector<std::chrono::milliseconds>{1s}));
    EXPECT_EQ(nlohmann::json::parse(stored(SvgDataProvider::cacheKey).toStdString()).size(), 4u);
    // The backup is the three-hand copy from before the failure. Had the refused write already
    // moved anything, the retry would have put a different copy here.
    EXPECT_EQ(stored(SvgDataProvider::backupKey), previous);

    // The count went back to 0: the next failure is attempt 1 again.
    console.clear();
    // failingKey is still set, so raising the counter is enough to refuse the next save.
    failing->failures = 1;
    serveRoad(roadOf("PBBPP", "1"));
    poll();
    EXPECT_TRUE(console.contains("Cache save failed, attempt 1 of 3"));
}

} // namespace
} // namespace tivra
