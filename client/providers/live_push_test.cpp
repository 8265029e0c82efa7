// The provider on the push channel of the real service (its HTTP front, routes, road store and
// prediction driver, in this process on a loopback port).
#include "providers/prediction_history_manager.hpp"
#include "providers/svg_data_provider.hpp"
#include "services/console.hpp"
#include "testing/service_road.hpp"
#include "testing/wait.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "engine/engine.hpp"
// The engine names a member "emit", which Qt defines as a keyword.
#pragma push_macro("emit")
#undef emit
#include "engine/pipeline.hpp"
#pragma pop_macro("emit")
#include "reader/road_store.hpp"
#include "shell/http_server.hpp"
#include "shell/live_feed.hpp"
#include "shell/routes.hpp"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>

namespace tivra {
namespace {

using namespace orvane;

// The service's configuration and both clients, ApiService and LiveChannel, must be given the same
// key.
const std::string key = "LiveKeyLiveKeyLiveKey1234";
using testing::serviceRoad;

// Runs the service and the client side in one process. The road store, the engine and the live
// feed are process-wide, so they are reset for each test, while the server, the clients and the
// provider are built anew. Tests put a road into the store and wait for it to show up in the
// provider.
class LivePush : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setConfig(ServiceConfig{key, "s", "", ""});
        road::resetForTests();
        engine::resetForTests();
        shell::live::resetForTests();
        // A static initializer runs once per process, so the hooks are installed a single time
        // however many tests use the fixture.
        static const bool hooked = [] {
            engine::installSessionReset();
            shell::live::installLiveHooks();
            return true;
        }();
        (void)hooked;
        // The query is there for a reason: the table's id is expected without it.
        road::setRoadSource("http://127.0.0.1:8090/table/1?x=1");
        predictions = std::jthread([](std::stop_token stop) { engine::runPeriodicPrediction(stop); });
        // Port 0 lets the system pick a free port. startService stores the real one in port, so
        // the base address can be built only after this call.
        startService(0);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        api = std::make_unique<ApiService>(base, QString::fromStdString(key));
        live = std::make_unique<LiveChannel>(base, QByteArray::fromStdString(key));
        SvgDataProvider::Dependencies deps;
        deps.api = api.get();
        deps.store = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("tivra.ini")));
        deps.isOffline = [] { return false; };
        // With no polling of its own, the provider asks for the road when a test calls
        // fetchSvgData, so other changes can be credited to the channel.
        deps.startPolling = false;
        deps.fetchLifetimeStats = false;
        deps.live = live.get();
        provider = std::make_unique<SvgDataProvider>(std::move(deps));
    }
    // The provider holds plain pointers to api and live, so it goes first, then the channel, then
    // the server. The prediction thread is joined before the resets, so that it does not work on
    // the road and the engine while they are cleared.
    void TearDown() override {
        provider.reset();
        live.reset();
        if (server) server->stop();
        predictions.request_stop();
        predictions.join();
        road::resetForTests();
        engine::resetForTests();
        PredictionHistoryManager::clearAll();
    }
    // Used with 0 for the first start and with the earlier port to bring the service back where
    // the clients expect it.
    void startService(std::uint16_t wanted) {
        auto started = shell::startServer("127.0.0.1", wanted, shell::buildRouteTable(), shell::frontOptions());
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
        port = server->port();
    }
    // Waits for the road and the six predictions together, because the predictions come from a
    // thread of their own and can arrive after the hands.
    bool shows(std::size_t hands) {
        return testing::waitUntil(
            [&] {
                return provider->results().size() == static_cast<qsizetype>(hands) &&
                       provider->predictions().size() == 6;
            },
            10000);
    }
    // The service logs a line with this prefix when the road is requested, so its absence shows
    // that a poll did not fetch the road.
    bool roadAccessLogged() {
        for (const auto& line : serviceLog.lines())
            if (line.starts_with("API 접근: /api/svgdata")) return true;
        return false;
    }

    QTemporaryDir dir;
    std::jthread predictions;
    std::unique_ptr<shell::Server> server;
    std::uint16_t port = 0;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<LiveChannel> live;
    std::unique_ptr<SvgDataProvider> provider;
    ConsoleCapture console;
    log::Capture serviceLog;
};

TEST_F(LivePush, AHandReachesTheProviderThroughThePushChannelAsAPollWouldShowIt) {
    // Each letter is one hand, P for Player and B for Banker, so this road has 11 hands.
    road::updateSvgData(serviceRoad("PBPBBPPBPBB"));
    ASSERT_TRUE(testing::waitUntil([&] { return provider->isLive(); }, 10000));
    ASSERT_TRUE(shows(11));
    // Cleared once the first road has settled, so that the lines compared below start with the
    // twelfth hand.
    console.clear();

    road::updateSvgData(serviceRoad("PBPBBPPBPBBP"));
    ASSERT_TRUE(testing::waitUntil([&] { return provider->results().size() == 12; }, 10000));
    // The results change before the last message is printed; taking the lines without this wait
    // could miss the summary.
    ASSERT_TRUE(testing::waitUntil([&] { return console.lines().contains("예측 업데이트 완료: 6개 전략"); }, 10000));
    const QStringList lines = console.lines();
    const QString session = provider->currentSessionId();
    EXPECT_EQ(lines.mid(0, 7), (QStringList{
                                    "데이터 길이 변경 감지: 이전=11, 새로운=12",
                                    "\n[새로운 게임 결과 감지] " + QString(42, QLatin1Char('=')),
                                    "이전 결과 수: 11",
                                    "현재 세션 ID: " + session,
                                    "새로운 결과 수: 12",
                                    "업데이트된 결과 수: 12",
                                    "[TAVEN] Clearing and updating history for session: " + session,
                                }));
    // The road ends in B,P,B,B,P, its hands 8 to 12, which makes two for Player and three for
    // Banker.
    EXPECT_TRUE(lines.contains("[TAVEN][SUMMARY] Last: Player | Recent5 -> P:2, B:3 | Seq: B,P,B,B,P")) << lines.join("\n").toStdString();
    // The service scored hand 12 before pushing its predictions.
    EXPECT_FALSE(provider->generateFullHistoryForStrategy(QStringLiteral("3차 다항 회귀")).isEmpty());

    // While live, a poll asks only when the table was read.
    serviceLog.clear();
    provider->fetchSvgData();
    // The poll must be over before the log is searched, or a request still on its way would go
    // unnoticed.
    ASSERT_TRUE(testing::waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_FALSE(roadAccessLogged());
}

// The real service lists the table it reads on the channel; choosing it changes nothing shown, and its
// hands go on arriving by the channel.
TEST_F(LivePush, TheTableTheServiceListsCanBeChosenAndIsFollowed) {
    road::updateSvgData(serviceRoad("PBPBBPPBPBB"));
    ASSERT_TRUE(testing::waitUntil([&] { return provider->isLive(); }, 10000));
    ASSERT_TRUE(shows(11));
    const QString table = QStringLiteral("http://127.0.0.1:8090/table/1");
    // Asserted and not merely expected, since the next lines index the first table.
    ASSERT_EQ(provider->tables().size(), 1);
    EXPECT_EQ(provider->tables()[0].id, table);
    EXPECT_TRUE(provider->tables()[0].focused);
    EXPECT_EQ(provider->shownTable(), table);

    console.clear();
    provider->chooseTable(table);
    EXPECT_EQ(provider->results().size(), 11) << "the table shown already";
    road::updateSvgData(serviceRoad("PBPBBPPBPBBP"));
    ASSERT_TRUE(shows(12));
    // Drops the entries made so far, so that only the poll below can leave a road request in the
    // log.
    serviceLog.clear();
    provider->fetchSvgData();
    ASSERT_TRUE(testing::waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_FALSE(roadAccessLogged()) << "followed on the channel";
    // The service reads one table unless told otherwise, and the dashboard's switch shows so.
    ASSERT_TRUE(testing::waitUntil([&] { return provider->tablesMode().has_value(); }, 10000));
    EXPECT_EQ(*provider->tablesMode(), QStringLiteral("newest"));
    EXPECT_EQ(console.lines().filter("[TAVEN] Error"), QStringList{});
}

// Only the server goes away in this test. The road store lives in the same process and keeps its
// content, so it can take new hands while nobody can be told of them.
TEST_F(LivePush, AServiceKilledAndStartedAgainIsRejoinedAndPolledMeanwhile) {
    road::updateSvgData(serviceRoad("PBPBBPPBPBB"));
    ASSERT_TRUE(testing::waitUntil([&] { return provider->isLive(); }, 10000));
    ASSERT_TRUE(shows(11));

    server->stop();
    // Destroying the server as well leaves room for startService to put a new one on the same
    // port.
    server.reset();
    ASSERT_TRUE(testing::waitUntil([&] { return !provider->isLive(); }, 10000));
    EXPECT_TRUE(console.lines().contains("[TAVEN] Live channel lost; polling"));
    // Without the channel the provider polls again, and says why it gets nothing.
    console.clear();
    provider->fetchSvgData();
    ASSERT_TRUE(testing::waitUntil([&] { return !provider->isLoading(); }));
    // The store's own lines come from its worker whenever it finishes: only the provider's count here.
    const QStringList failures = console.lines().filter(QRegularExpression(QStringLiteral("^fetchSvgData ")));
    ASSERT_FALSE(failures.isEmpty()) << console.lines().join(u'\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith("fetchSvgData 예외 발생: ")) << failures[0].toStdString();

    // Hands 12 and 13 are added while no server runs, so neither is pushed as it happens. Showing
    // 13 afterwards means the provider caught up with the whole road when it rejoined.
    road::updateSvgData(serviceRoad("PBPBBPPBPBBPP"));
    // The base address was fixed in api and live during SetUp, so the service must return on the
    // same port to be found.
    startService(port);
    // Nothing here tells the channel to reconnect; it has to find the service by itself, and gets
    // 15 s for it instead of 10.
    ASSERT_TRUE(testing::waitUntil([&] { return provider->isLive(); }, 15000));
    EXPECT_TRUE(shows(13));
}

} // namespace
} // namespace tivra
