#include "shell/front_key.hpp"
#include "shell/http_server.hpp"
#include "shell/live_feed.hpp"
#include "shell/live_socket.hpp"
#include "shell/routes.hpp"
#include "shell/test_client.hpp"
#include "shell/test_subscriber.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "engine/engine.hpp"
#include "reader/road_store.hpp"
#include "reader/tables.hpp"
#include "sanitizers.hpp"

#include <nlohmann/json.hpp>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/socket.h>

using namespace orvane;
using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

using front_testing::key;
using test::Subscriber;
const std::string tableUrl = "http://127.0.0.1:8090/table/3";

// A road of `n` hands, alternating in columns of three; `tag` makes two roads of one length differ.
road::Road roadOf(std::size_t n, const std::string& tag = "") {
    road::Road road;
    for (std::size_t i = 0; i < n; ++i) {
        const bool player = (i / 3) % 2 == 0;
        road.push_back({std::to_string(i / 3), std::to_string(i % 3), player ? "P" : "B", player ? "Player" : "Banker",
                        "#road > g:nth-child(" + std::to_string(i + 1) + ")" + tag, "<circle>"});
    }
    return road;
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The bytes the kernel holds unsent or unacknowledged on this process's TCP connection from the local
// port `from` to `to`, as /proc/self/net/tcp lists them; -1 when there is no such connection.
long kernelSendQueue(std::uint16_t from, std::uint16_t to) {
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto portOf = [](const std::string& address) {
            return static_cast<std::uint16_t>(std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
        };
        if (portOf(local) == from && portOf(remote) == to)
            return std::stol(queues.substr(0, queues.find(':')), nullptr, 16);
    }
    return -1;
}

std::string roadMessage(const road::Road& road) {
    return R"({"type":"road","table":")" + tableUrl + R"(","road":)" + road::toJson(road) + "}";
}

class LiveChannel : public ::testing::Test {
protected:
    void SetUp() override {
        setConfig(ServiceConfig{key, "s", "", ""});
        road::resetForTests();
        engine::resetForTests();
        shell::live::resetForTests();
        static const bool hooked = [] {
            shell::live::installLiveHooks();
            return true;
        }();
        (void)hooked;
        road::setRoadSource(tableUrl + "?session=9#top");
        auto started = shell::startServer("127.0.0.1", 0, shell::buildRouteTable(), shell::frontOptions());
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
    }
    void TearDown() override {
        server->stop();
        road::resetForTests();
        engine::resetForTests();
    }
    std::uint16_t port() const { return server->port(); }
    // The keyed /api/predict answer as a client gets it.
    std::string predictBody() {
        auto reply = test::httpRequest(port(), "GET", "/api/predict", {{"X-API-Key", key}});
        EXPECT_EQ(reply.status, 200);
        return reply.body;
    }

    std::unique_ptr<shell::Server> server;
    log::Capture logs;
};

TEST_F(LiveChannel, HelloThenEachChangeOnceNamingTheTable) {
    const auto first = roadOf(11);
    road::updateSvgData(first);
    Subscriber live;
    ASSERT_EQ(live.open(port(), key), 101);
    const std::string hello = live.next();
    EXPECT_EQ(hello, R"({"type":"hello","table":")" + tableUrl + R"(","tables":[{"id":")" + tableUrl +
                         R"(","title":"","url":")" + tableUrl + R"(?session=9#top","hands":11,"ties":null,"lastHandAt":)" +
                         hello.substr(hello.find("\"lastHandAt\":") + 13, 13) +
                         R"(,"state":"reading","focused":true}],"road":)" + road::toJson(first) +
                         R"(,"predictions":null})");

    // The same reading again is no change; a hand is, and its predictions follow as /api/predict has them.
    road::updateSvgData(first);
    const auto second = roadOf(12);
    road::updateSvgData(second);
    EXPECT_EQ(live.next(), roadMessage(second));
    EXPECT_TRUE(live.next().starts_with(R"({"type":"tables","tables":[{"id":")" + tableUrl + R"(","title":"","url":")" +
                                        tableUrl + R"(?session=9#top","hands":12,"ties":null,)"));
    const std::string body = predictBody();
    ASSERT_TRUE(body.starts_with("{\"nextPredictions\":[{")) << body;
    EXPECT_EQ(live.next(), R"({"type":"predictions","table":")" + tableUrl + "\"," + body.substr(1));

    // A late subscriber's hello carries the predictions too.
    Subscriber late;
    ASSERT_EQ(late.open(port(), key), 101);
    const std::string lateHello = late.next();
    EXPECT_TRUE(lateHello.ends_with(R"(,"road":)" + road::toJson(second) + R"(,"predictions":)" + body + "}"))
        << lateHello;
}

TEST_F(LiveChannel, KeyOnTheUpgradeOrAsTheFirstMessage) {
    std::string oneLetterOff = key;
    oneLetterOff[0] = 'K';
    Subscriber wrongHeader;
    EXPECT_EQ(wrongHeader.open(port(), oneLetterOff), 401);

    Subscriber byMessage;
    ASSERT_EQ(byMessage.open(port(), std::nullopt), 101);
    byMessage.send(key);
    EXPECT_TRUE(byMessage.next().starts_with(R"({"type":"hello",)"));

    Subscriber wrongMessage;
    ASSERT_EQ(wrongMessage.open(port(), std::nullopt), 101);
    wrongMessage.send(oneLetterOff);
    EXPECT_EQ(wrongMessage.next(), "error: The WebSocket stream was gracefully closed at both endpoints");
    EXPECT_EQ(wrongMessage.closeReason().code, websocket::close_code::policy_error);

    Subscriber silent;
    ASSERT_EQ(silent.open(port(), std::nullopt), 101);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.next().starts_with("error: "));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 4500ms);

    const auto lines = logs.lines();
    const auto count = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    };
    EXPECT_EQ(count("[AUTH] Live API 키 검증 실패 - Method: GET, Path: /api/live, IP: 127.0.0.1:"), 3);
    for (const auto& l : lines)
        EXPECT_EQ(l.find(key), std::string::npos) << "key leaked into the log";
    for (const auto& l : lines)
        EXPECT_EQ(l.find(oneLetterOff), std::string::npos) << "key leaked into the log";

    // Without an upgrade the route says what to ask for.
    auto plain = test::httpRequest(port(), "GET", "/api/live", {{"X-API-Key", key}});
    EXPECT_EQ(plain.status, 426);
    EXPECT_EQ(plain.headers.value("Upgrade"), "websocket");
}

TEST_F(LiveChannel, ThePageLearnsOnlyThatItsTableChanged) {
    road::updateSvgData(roadOf(4));
    Subscriber page;
    ASSERT_EQ(page.open(port(), std::nullopt, "/api/live?view=page"), 101);
    EXPECT_EQ(page.next(), R"({"type":"hello","table":")" + tableUrl + R"("})");
    road::updateSvgData(roadOf(5));
    EXPECT_EQ(page.next(), R"({"type":"changed","table":")" + tableUrl + R"("})");
}

TEST_F(LiveChannel, EachKindOfPlaceHasItsPoolAndOneAddressFillsNone) {
    std::vector<std::unique_ptr<Subscriber>> open;
    auto opened = [&](std::optional<std::string> withKey, const std::string& target, const char* from) {
        open.push_back(std::make_unique<Subscriber>());
        return open.back()->open(port(), std::move(withKey), target, from);
    };
    // One address gets a few page places and fewer places to send its key from; others get theirs.
    for (std::size_t i = 0; i < shell::live::maxPageWatchersPerAddress; ++i)
        ASSERT_EQ(opened(std::nullopt, "/api/live?view=page", "127.0.0.2"), 101);
    EXPECT_EQ(opened(std::nullopt, "/api/live?view=page", "127.0.0.2"), 503);
    for (std::size_t i = 0; i < shell::live::maxKeyPendingPerAddress; ++i)
        ASSERT_EQ(opened(std::nullopt, "/api/live", "127.0.0.2"), 101);
    EXPECT_EQ(opened(std::nullopt, "/api/live", "127.0.0.2"), 503);
    // The page pool as a whole, filled from several addresses.
    const int peers = static_cast<int>(shell::live::maxPageWatchers / shell::live::maxPageWatchersPerAddress);
    for (int peer = 3; peer < 2 + peers; ++peer) {
        const std::string from = "127.0.0." + std::to_string(peer);
        for (std::size_t i = 0; i < shell::live::maxPageWatchersPerAddress; ++i)
            ASSERT_EQ(opened(std::nullopt, "/api/live?view=page", from.c_str()), 101);
    }
    EXPECT_EQ(opened(std::nullopt, "/api/live?view=page", "127.0.0.9"), 503);
    // Holders of the key have the subscribers' pool to themselves, from any one address.
    for (std::size_t i = 0; i < shell::live::maxSubscribers; ++i) ASSERT_EQ(opened(key, "/api/live", "127.0.0.1"), 101);
    Subscriber oneTooMany;
    EXPECT_EQ(oneTooMany.open(port(), key), 503);
    // The rest of the front is not held up by them.
    EXPECT_EQ(test::httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}}).status, 200);
    open.pop_back();
    EXPECT_TRUE(eventually([&] { return Subscriber().open(port(), key) == 101; }));
}

// A peer without the key holding every place it can get, reopening what is closed, keeps no one with
// the key out; a key sent as the first message takes a subscriber's place only once it is checked.
TEST_F(LiveChannel, AFloodWithoutTheKeyNeverKeepsTheDashboardOut) {
    std::vector<std::unique_ptr<Subscriber>> flood;
    int refused = 0;
    for (int i = 0; i < 200; ++i) {
        flood.push_back(std::make_unique<Subscriber>());
        const int status = flood.back()->open(port(), std::nullopt, i % 2 ? "/api/live?view=page" : "/api/live");
        if (status != 101) ++refused;
    }
    EXPECT_EQ(refused, 200 - static_cast<int>(shell::live::maxPageWatchersPerAddress +
                                              shell::live::maxKeyPendingPerAddress));
    Subscriber dashboard;
    ASSERT_EQ(dashboard.open(port(), key), 101);
    EXPECT_TRUE(dashboard.next().starts_with(R"({"type":"hello",)"));
    // A connection that then shows the key becomes a subscriber.
    flood.front()->send(key);
    EXPECT_TRUE(flood.front()->next().starts_with(R"({"type":"hello",)"));
}

TEST_F(LiveChannel, OnlyTheServicesOwnPagesMayOpenIt) {
    const std::string self = "http://127.0.0.1:" + std::to_string(port());
    struct Case {
        std::optional<std::string> origin;
        std::optional<std::string> withKey;
        std::string target;
        int status;
    };
    const Case cases[] = {
        {std::nullopt, key, "/api/live", 101},                         // the dashboard: no browser
        {self, std::nullopt, "/api/live?view=page", 101},              // the live page
        {"http://127.0.0.1:8090", std::nullopt, "/api/live?view=page", 403}, // a game page on this machine
        {"http://127.0.0.1:8090", std::nullopt, "/api/live", 403},
        {"https://evil.example", key, "/api/live", 403},
        {"null", std::nullopt, "/api/live?view=page", 403},
    };
    for (const auto& c : cases) {
        Subscriber s;
        EXPECT_EQ(s.open(port(), c.withKey, c.target, "127.0.0.1", c.origin), c.status)
            << c.origin.value_or("(none)") << " " << c.target;
    }
}

// A subscriber that never reads: the others get every change at once, the service keeps no more than
// the newest of each kind for it, and closes it once it has taken nothing for 10 s.
TEST_F(LiveChannel, ASubscriberThatNeverReadsHoldsUpNoOneAndIsClosed) {
    const std::string upgrade = "GET /api/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\nX-API-Key: " +
                                key + "\r\n\r\n";
    asio::io_context io;
    tcp::socket stalled(io);
    stalled.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
    int small = 4096;
    ::setsockopt(stalled.native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    asio::write(stalled, asio::buffer(upgrade));
    ASSERT_TRUE(eventually([] { return shell::live::subscriberCount() == 1; }));

    Subscriber reader;
    ASSERT_EQ(reader.open(port(), key), 101);
    ASSERT_TRUE(reader.next().starts_with(R"({"type":"hello")"));
    // A reader that keeps up may still be sent only the newest state when it falls behind: it sees
    // the last change, promptly.
    constexpr int changes = 3000;
    const std::string lastMark = "data-change=\\\"" + std::to_string(changes - 1) + "\\\"";
    std::atomic<int> roadsSeen{0};
    std::atomic<bool> sawLast{false};
    std::thread reading([&] {
        while (!sawLast) {
            std::string message = reader.next();
            if (message.starts_with("error")) return;
            if (!message.starts_with(R"({"type":"road")")) continue;
            ++roadsSeen;
            if (message.find(lastMark) != std::string::npos) sawLast = true;
        }
    });

    const auto base = roadOf(100);
    // A first round of changes, so that the reading thread's own buffers are in place before the
    // service's memory is taken as the baseline.
    for (int i = 0; i < 200; ++i) {
        auto road = base;
        road.back().Element = "<circle data-warm-up=\"" + std::to_string(i) + "\">";
        shell::live::publishRoad(std::make_shared<const road::Road>(std::move(road)), tableUrl);
    }
    ASSERT_TRUE(eventually([&] { return roadsSeen > 0; }));
    const std::size_t before = residentBytes();
    for (int i = 0; i < changes; ++i) {
        auto road = base;
        road.back().Element = "<circle data-change=\"" + std::to_string(i) + "\">";
        shell::live::publishRoad(std::make_shared<const road::Road>(std::move(road)), tableUrl);
    }
    reading.join();
    EXPECT_TRUE(sawLast);
    EXPECT_GT(roadsSeen, 0);
    // The kernel holds for it about what the send buffer the service set allows (the kernel doubles
    // the figure for its bookkeeping and may pass it by a segment), not the half megabyte and more it
    // would grow a buffer to by itself.
    const long queued = kernelSendQueue(port(), stalled.local_endpoint().port());
    EXPECT_GT(queued, 0);
    EXPECT_LE(queued, 3 * shell::live::liveSendBufferBytes);
    const std::size_t after = residentBytes();
#if !defined(ORVANE_ADDRESS_SANITIZER)
    // The address sanitizer keeps freed memory aside to catch late uses, so only a plain build can
    // tell whether the messages the stalled subscriber missed were given back.
    EXPECT_LT(after, before + 2 * 1024 * 1024) << "grew by " << (after - std::min(before, after)) / 1024 << " KiB";
#else
    (void)after;
    (void)before;
#endif

    ASSERT_TRUE(eventually([] { return shell::live::subscriberCount() == 1; }, 25s));
}

} // namespace

namespace {

TEST_F(LiveChannel, InModeAllEachTableIsPushedUnderItsOwnIdAndTheHelloShowsTheFocusedOne) {
    road::resetForTests();
    shell::live::resetForTests();
    road::setTablesMode(road::TablesMode::All);
    const std::string one = "http://127.0.0.1:8090/table/1", two = "http://127.0.0.1:8090/table/2";
    auto first = road::tableForNewWindow();
    auto second = road::tableForNewWindow();
    road::setRoadSource(*first, one, "Baccarat 1");
    road::setRoadSource(*second, two, "Baccarat 2");
    road::updateSvgData(*first, roadOf(11));
    road::updateSvgData(*second, roadOf(3));

    Subscriber live;
    ASSERT_EQ(live.open(port(), key), 101);
    const auto hello = nlohmann::json::parse(live.next());
    EXPECT_EQ(hello["table"], two) << "the newest window with a road";
    EXPECT_EQ(hello["road"], nlohmann::json::parse(road::toJson(roadOf(3))));
    ASSERT_EQ(hello["tables"].size(), 2u);
    EXPECT_EQ(hello["tables"][0]["id"], one);
    EXPECT_EQ(hello["tables"][0]["title"], "Baccarat 1");
    EXPECT_EQ(hello["tables"][1]["focused"], true);

    // A hand on the table not in focus goes out under that table's id, and so do its predictions.
    road::updateSvgData(*first, roadOf(12));
    EXPECT_EQ(live.next(), R"({"type":"road","table":")" + one + R"(","road":)" + road::toJson(roadOf(12)) + "}");
    const auto tables = nlohmann::json::parse(live.next());
    EXPECT_EQ(tables["type"], "tables");
    EXPECT_EQ(tables["tables"][0]["hands"], 12);
    EXPECT_EQ(tables["tables"][1]["hands"], 3);
    auto reply = test::httpRequest(port(), "GET",
                                   "/api/predict?table=" + std::string("http%3A%2F%2F127.0.0.1%3A8090%2Ftable%2F1"),
                                   {{"X-API-Key", key}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(live.next(), R"({"type":"predictions","table":")" + one + "\"," + reply.body.substr(1));
}

} // namespace

namespace {

// A subscriber that stopped reading while three tables changed: once it reads again it is brought up to
// the newest road and predictions of every table, not only of the table that changed last.
TEST_F(LiveChannel, ASubscriberThatFellBehindGetsTheNewestStateOfEveryTable) {
    road::setTablesMode(road::TablesMode::All);
    const std::vector<std::string> ids = {"http://127.0.0.1:8090/table/1", "http://127.0.0.1:8090/table/2",
                                          "http://127.0.0.1:8090/table/3"};
    Subscriber live;
    ASSERT_EQ(live.open(port(), key), 101);
    ASSERT_TRUE(live.next().starts_with(R"({"type":"hello")"));

    auto publishBig = [&](const std::string& table, const std::string& mark) {
        auto road = roadOf(400, mark);
        shell::live::publishRoad(std::make_shared<const road::Road>(std::move(road)), table);
    };
    // Enough unread bytes to fill every buffer between the service and the subscriber.
    for (int i = 0; i < 400; ++i)
        publishBig(ids[2], "-fill" + std::to_string(i));
    // Each table's last state, then more than a backlog of changes of the third table alone.
    std::map<std::string, std::string> lastRoad, lastAnswer;
    for (std::size_t t = 0; t < 2; ++t) {
        const std::string mark = "-last-of-" + std::to_string(t);
        publishBig(ids[t], mark);
        lastRoad[ids[t]] = road::toJson(roadOf(400, mark));
        lastAnswer[ids[t]] = R"({"nextPredictions":[],"history":[],"mark":)" + std::to_string(t) + "}";
        shell::live::publishAnswer(ids[t], lastAnswer[ids[t]]);
    }
    for (int i = 0; i < 2 * static_cast<int>(shell::live::maxBehind); ++i)
        publishBig(ids[2], "-after" + std::to_string(i));
    const std::string end = "-end";
    publishBig(ids[2], end);
    lastRoad[ids[2]] = road::toJson(roadOf(400, end));

    std::map<std::string, std::string> roads, answers;
    while (true) {
        const std::string message = live.next();
        ASSERT_FALSE(message.starts_with("error")) << message;
        const auto parsed = nlohmann::json::parse(message);
        if (parsed["type"] == "road") roads[parsed["table"].get<std::string>()] = parsed["road"].dump();
        if (parsed["type"] == "predictions") {
            auto answer = parsed;
            answer.erase("type");
            answer.erase("table");
            answers[parsed["table"].get<std::string>()] = answer.dump();
        }
        if (parsed["type"] == "road" && parsed["table"] == ids[2] && message.find(end) != std::string::npos) break;
    }
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(roads[id], nlohmann::json::parse(lastRoad[id]).dump());
    }
    for (std::size_t t = 0; t < 2; ++t)
        EXPECT_EQ(answers[ids[t]], nlohmann::json::parse(lastAnswer[ids[t]]).dump()) << ids[t];
}

} // namespace
