// The provider with several tables: the list, the choice of the table shown and its keeping across
// starts, the roads of the other tables, and the service's reading mode.
#include "testing/provider_fixture.hpp"
#include "testing/wait.hpp"

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tivra {
namespace {

using namespace std::chrono_literals;
using testing::roadJson;
using testing::roadOf;
using testing::tablePath;
using testing::table1;
using testing::table2;
using testing::table2b;
using testing::table3;
using testing::TableRow;

// Fixture for a service that lists four tables. A reply is stored under the whole path, query
// included, so the focused table's plain road path and each table's road by id are answered and
// counted apart. Tests replace a reply here and let the provider meet it at its next request.
class TableChoice : public testing::ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        askForTables = true;
        // Each row gives id, title, hand count, state and whether the table is the focused one.
        // Two tables share a title, so only the id tells them apart. The first row says 14 hands
        // while its road below has 12 letters, which shows whether a count came from the list or
        // from the road.
        serveTables({{table1, QStringLiteral("바카라 1"), 14, QStringLiteral("reading"), true},
                     {table2, QStringLiteral("바카라 2"), 3},
                     {table2b, QStringLiteral("바카라 2"), 5, QStringLiteral("stale")},
                     {table3, QStringLiteral("스피드 3"), 0, QStringLiteral("closed")}});
        serveRoad(roadOf("PPBBPBPPBBPB", "7"));
        server.setReply(tablePath("/api/svgdata", table2), {200, roadJson(roadOf("BBP", "2"))});
        server.setReply(tablePath("/api/svgdata", table2b), {200, roadJson(roadOf("PPPPPBB", "5"))});
        server.setReply(tablePath("/api/svgdata", table3), {200, roadJson({})});
    }

    // Replaces the reply only. The provider sees the new list when it next asks, so a test that
    // has already polled must first move the clock on five seconds.
    void serveTables(const std::vector<TableRow>& tables) {
        server.setReply("/api/tables", {200, testing::tablesJson(tables)});
    }

    // The requests in order of arrival, as method and path with the query kept, so one comparison
    // covers both what was asked and in which order.
    QList<QByteArray> paths() const {
        QList<QByteArray> all;
        for (const auto& r : server.requests()) all << r.method + ' ' + r.path;
        return all;
    }
};

TEST_F(TableChoice, WithoutAChoiceRequestsAskForTheFocusedTableAsBefore) {
    start();
    poll();

    EXPECT_EQ(provider->tables().size(), 4);
    EXPECT_EQ(provider->shownTable(), table1);
    EXPECT_EQ(provider->chosenTable(), "");
    // Twelve is the length of the road, not the 14 hands the list claims for this table.
    EXPECT_EQ(provider->results().size(), 12);
    // The list before the road; the other tables' roads once the shown one is in, one at a time.
    const QList<QByteArray> expected{"GET /api/settings/tables",
                                     "GET /api/tables",
                                     "GET /api/svgdata",
                                     "GET /api/predict",
                                     "GET " + tablePath("/api/svgdata", table2),
                                     "GET " + tablePath("/api/svgdata", table2b),
                                     "GET " + tablePath("/api/svgdata", table3)};
    EXPECT_EQ(paths(), expected);
    EXPECT_EQ(provider->tableRoad(table1), "PPBBPBPPBBPB");
    EXPECT_EQ(provider->tableRoad(table2), "BBP");
    EXPECT_EQ(provider->tableRoad(table2b), "PPPPPBB");
    EXPECT_EQ(provider->tableRoad(table3), "");
}

TEST_F(TableChoice, AChosenTableIsAskedForByIdAndKeptAcrossAStart) {
    start();
    poll();
    // Taken before the switch, because choosing a table empties the current session id.
    const QString session1 = provider->currentSessionId();
    resetChanges();
    server.clearRequests();

    provider->chooseTable(table2b);
    // Shown at once as nothing of the table before: no hands, no predictions, no new-shoe alarm.
    EXPECT_EQ(changes(), 1);
    EXPECT_TRUE(provider->results().isEmpty());
    EXPECT_TRUE(provider->predictions().isEmpty());
    EXPECT_TRUE(provider->currentSessionId().isEmpty());
    EXPECT_EQ(provider->shownTable(), table2b);

    // The plain road gets the same twelve letters as the chosen table's, so the hand count below
    // cannot tell which of the two was asked for. The comparison of paths does that.
    serveRoad(roadOf("PPPPPBBPBPPB", "5"));
    server.setReply(tablePath("/api/svgdata", table2b), {200, roadJson(roadOf("PPPPPBBPBPPB", "5"))});
    server.setReply(tablePath("/api/predict", table2b), {200, testing::predictJson(testing::sixStrategies(), {})});
    // The clock has not moved since the first poll, so the list is not due again and the chosen
    // table's road is the first request made.
    poll();
    EXPECT_EQ(provider->results().size(), 12);
    EXPECT_FALSE(provider->isNewGame());
    EXPECT_NE(provider->currentSessionId(), session1);
    EXPECT_EQ(provider->predictions().size(), 6);
    const QList<QByteArray> asked{"GET " + tablePath("/api/svgdata", table2b), "GET " + tablePath("/api/predict", table2b)};
    EXPECT_EQ(paths().mid(0, 2), asked);
    // Written out by hand instead of through tablePath, so the helper's encoding is checked too.
    // The id holds slashes, colons, a space and parentheses. They must go out as %2F, %3A, %20,
    // %28 and %29 for the id to arrive as one query value.
    EXPECT_EQ(QString::fromLatin1(server.requests()[0].path),
              "/api/svgdata?table=http%3A%2F%2F127.0.0.1%3A8090%2Ftable%2F2%20%282%29");
    EXPECT_TRUE(console.contains("[TAVEN] Table chosen: " + table2b));
    EXPECT_TRUE(console.contains("[TAVEN] Showing table: " + table2b));
    // The cache is the shown table's.
    EXPECT_EQ(stored(SvgDataProvider::resultCountKey), "12");
    EXPECT_EQ(stored(SvgDataProvider::sessionKey), provider->currentSessionId());
    EXPECT_EQ(stored(SvgDataProvider::chosenTableKey), table2b);

    // A new start clears the store but not the choice, and its first road is the chosen table's.
    server.clearRequests();
    start();
    EXPECT_EQ(stored(SvgDataProvider::cacheKey), "<none>");
    EXPECT_EQ(stored(SvgDataProvider::chosenTableKey), table2b);
    EXPECT_EQ(provider->chosenTable(), table2b);
    poll();
    // Skips the first request, which is for the reading mode. The list is asked for again although
    // the clock stands still, so the five-second wait does not carry over a start.
    EXPECT_EQ(paths().mid(1, 2), (QList<QByteArray>{"GET /api/tables", "GET " + tablePath("/api/svgdata", table2b)}));
    EXPECT_EQ(provider->shownTable(), table2b);
    EXPECT_EQ(provider->results().size(), 12);
}

// The chosen table and the shown table are separate: the choice outlives the table's absence from
// the list, while what is shown falls back to the focused table and returns by itself.
TEST_F(TableChoice, AChosenTableTheServiceNoLongerListsGivesWayToTheFocusedOneUntilItReturns) {
    start();
    poll();
    provider->chooseTable(table2);
    poll();
    ASSERT_EQ(provider->shownTable(), table2);
    EXPECT_EQ(provider->tableRoad(table2), "BBP");

    serveTables({{table1, QStringLiteral("바카라 1"), 14, QStringLiteral("reading"), true}});
    // Without these five seconds the provider would go on with the old list, in which the chosen
    // table is still present.
    clock->advance(5s);
    server.clearRequests();
    poll();
    EXPECT_EQ(provider->shownTable(), table1);
    EXPECT_EQ(provider->chosenTable(), table2) << "kept for when it comes back";
    EXPECT_EQ(provider->results().size(), 12);
    // The list is read before the road, so the fallback happens within this one poll: the focused
    // road is asked for once and the unlisted table not at all.
    EXPECT_EQ(server.requestCount("/api/svgdata"), 1);
    EXPECT_EQ(server.requestCount(tablePath("/api/svgdata", table2)), 0);

    serveTables({{table1, QStringLiteral("바카라 1"), 14, QStringLiteral("reading"), true},
                 {table2, QStringLiteral("바카라 2"), 3}});
    clock->advance(5s);
    poll();
    EXPECT_EQ(provider->shownTable(), table2);
    // The letters BBP come out oldest first, B as Banker and P as Player.
    EXPECT_EQ(outcomes(), (QStringList{"Banker", "Banker", "Player"}));
}

TEST_F(TableChoice, ARoadStillOutForTheTableBeforeIsNotShown) {
    start();
    poll();
    // Held so that the reply cannot arrive before the switch. The wait below then makes sure the
    // request has reached the server before another table is chosen.
    server.hold("/api/svgdata");
    provider->fetchSvgData();
    ASSERT_TRUE(testing::waitUntil([&] { return server.waiting("/api/svgdata") == 1; }));
    provider->chooseTable(table2);
    // Choosing a table counts as a change itself, so the count starts again after it. Whatever is
    // counted from here would come from the late road.
    resetChanges();
    // The focused table's road, a hand longer, arrives after the switch.
    ASSERT_TRUE(server.answer("/api/svgdata", 0, {200, roadJson(roadOf("PPBBPBPPBBPBB", "7"))}));
    // The end of loading is the sign that the late reply has been dealt with. Checked sooner, the
    // empty results would prove nothing.
    ASSERT_TRUE(testing::waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_TRUE(provider->results().isEmpty());
    EXPECT_EQ(changes(), 0);

    poll();
    EXPECT_EQ(outcomes(), (QStringList{"Banker", "Banker", "Player"}));
    // Going from 12 hands to 3 within one table counts as a new shoe. Here the drop comes from
    // changing tables, so it must not.
    EXPECT_FALSE(provider->isNewGame());
}

// Checks both sides of the limit: nothing new after four seconds, a second request at exactly
// five. The table list keeps the same pace.
TEST_F(TableChoice, TheOtherTablesRoadsAreAskedForAtMostOnceInFiveSeconds) {
    start();
    poll();
    ASSERT_EQ(server.requestCount(tablePath("/api/svgdata", table2)), 1);
    clock->advance(4s);
    poll();
    EXPECT_EQ(server.requestCount(tablePath("/api/svgdata", table2)), 1);
    EXPECT_EQ(server.requestCount("/api/tables"), 1);
    clock->advance(1s);
    poll();
    EXPECT_EQ(server.requestCount(tablePath("/api/svgdata", table2)), 2);
    EXPECT_EQ(server.requestCount(tablePath("/api/svgdata", table3)), 1) << "a closed table's road is known for good";
    EXPECT_EQ(server.requestCount("/api/tables"), 2);
}

// An older service answers 404 for what it does not know, or its table page (HTML) under any path.
TEST_F(TableChoice, AServiceWithoutTablesIsPolledAsBeforeAndSaysSoOnce) {
    // The two replies fail at different points: the 404 by its status, the page with status 200
    // only when its body is parsed as JSON. Each has its own log line.
    const struct {
        testing::HttpReply reply;
        QString line;
    } cases[] = {
        {{404, "not found\n", "text/plain; charset=utf-8"}, "[TAVEN] Error fetching the table list: status 404"},
        {{200, "<!doctype html><html><body>대길표</body></html>", "text/html; charset=utf-8"},
         "[TAVEN] Error fetching the table list: the table list is not valid JSON"},
    };
    for (const auto& c : cases) {
        server.setReply("/api/tables", c.reply);
        server.setReply("/api/settings/tables", c.reply);
        server.clearRequests();
        start();
        // Cleared after the start, so the lines counted below come from the polls alone.
        console.clear();
        // The polls are five seconds apart, so the list is asked for, and fails, three times, yet
        // it may be logged only once.
        for (int i = 0; i < 3; ++i) {
            poll();
            clock->advance(5s);
        }
        EXPECT_TRUE(provider->tables().isEmpty());
        EXPECT_FALSE(provider->tablesMode().has_value());
        EXPECT_EQ(provider->results().size(), 12);
        EXPECT_EQ(server.requestCount("/api/tables"), 3);
        const QStringList ours = console.lines().filter(QStringLiteral("[TAVEN] Error"));
        // Compared as a whole list, so a repeat or any other error line fails the test. The
        // reading mode request gets the same bad reply but must add no such line.
        EXPECT_EQ(ours, QStringList{c.line});
        for (const auto& r : server.requests()) EXPECT_FALSE(r.path.contains("?table=")) << r.path.toStdString();
    }
}

// Reading and setting the mode share one path and differ by method, so each method has its own
// reply.
TEST_F(TableChoice, TheReadingModeIsReadAndSetWithTheKey) {
    server.setReply("GET", "/api/settings/tables", {200, R"({"tables":"newest"})"});
    server.setReply("PUT", "/api/settings/tables", {200, R"({"tables":"all"})"});
    start();
    poll();
    ASSERT_EQ(provider->tablesMode(), "newest");

    provider->setTablesMode(QStringLiteral("all"));
    // True as soon as the call returns, before the service has answered. The wait below relies on
    // this: a flag raised later would let it end too early.
    EXPECT_TRUE(provider->isTablesModeChanging());
    ASSERT_TRUE(testing::waitUntil([&] { return !provider->isTablesModeChanging(); }));
    EXPECT_EQ(provider->tablesMode(), "all");
    EXPECT_EQ(provider->tablesModeError(), "");
    const auto put = server.requests().last();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.body, R"({"tables":"all"})");
    EXPECT_EQ(put.headers.value("x-api-key"), "test-key");
    EXPECT_EQ(put.headers.value("content-type"), "application/json");
    EXPECT_TRUE(console.contains("[TAVEN] Reading mode: all"));
}

TEST_F(TableChoice, ARefusedOrFailedModeChangeKeepsTheModeAndSaysWhy) {
    server.setReply("GET", "/api/settings/tables", {200, R"({"tables":"newest"})"});
    start();
    poll();
    // The service's own text is added to the status with its trailing newline removed, and an
    // empty body leaves no colon behind. A 200 is not enough either: the reply must name the mode
    // asked for, so "newest" in answer to "all" is a failure, as is a body that is not an object.
    const struct {
        testing::HttpReply reply;
        QString error;
    } cases[] = {
        {{400, "the body must be {\"tables\":\"newest\"|\"all\"}\n", "text/plain; charset=utf-8"},
         "the service answered 400: the body must be {\"tables\":\"newest\"|\"all\"}"},
        {{401, "", "text/plain"}, "the service answered 401"},
        {{200, R"({"tables":"newest"})"}, "the service did not take the mode"},
        {{200, "[]"}, "the service did not take the mode"},
    };
    for (const auto& c : cases) {
        server.setReply("PUT", "/api/settings/tables", c.reply);
        resetChanges();
        provider->setTablesMode(QStringLiteral("all"));
        ASSERT_TRUE(testing::waitUntil([&] { return !provider->isTablesModeChanging(); }));
        EXPECT_EQ(provider->tablesMode(), "newest");
        EXPECT_EQ(provider->tablesModeError(), c.error);
        EXPECT_EQ(changes(), 2) << "one when asked, one with the failure";
        EXPECT_TRUE(console.contains("[TAVEN] Cannot set the reading mode to all: " + c.error));
    }
    // With the server closed there is no status to report, so the error is the network's own text
    // without the "the service answered" wording.
    server.close();
    provider->setTablesMode(QStringLiteral("all"));
    ASSERT_TRUE(testing::waitUntil([&] { return !provider->isTablesModeChanging(); }));
    EXPECT_EQ(provider->tablesMode(), "newest");
    EXPECT_EQ(provider->tablesModeError(), "Connection refused");
}

// A list is taken whole or not at all. One bad entry rejects the entire list, and the tables and
// road known before stay in place.
TEST_F(TableChoice, ABadTableListIsSaidAndChangesNothing) {
    start();
    poll();
    // Each message names the trouble and, where there is an entry or value to blame, quotes it. A
    // count in quotes is not converted: "3" is refused where the number 3 would do.
    const struct {
        QByteArray body;
        QString error;
    } cases[] = {
        {"{}", "the table list is not a JSON array"},
        {"[{\"title\":\"x\"}]", "a table has no id: {\"title\":\"x\"}"},
        {"[{\"id\":\"a\",\"hands\":\"3\"}]", "table member \"hands\" is not a count: \"3\""},
        {"[{\"id\":\"a\",\"state\":\"gone\"}]", "table state \"gone\" is none of reading, stale, closed"},
        {"[{\"id\":\"a\"},{\"id\":\"a\"}]", "table \"a\" is listed twice"},
        {"[", "the table list is not valid JSON"},
    };
    for (const auto& c : cases) {
        server.setReply("/api/tables", {200, c.body});
        // Makes the list due again; otherwise the new body would not be fetched. The console is
        // not cleared between rounds, which works because the six messages all differ.
        clock->advance(5s);
        poll();
        EXPECT_TRUE(console.contains("[TAVEN] Error fetching the table list: " + c.error)) << c.error.toStdString();
        EXPECT_EQ(provider->tables().size(), 4);
        EXPECT_EQ(provider->results().size(), 12);
    }
}

// The service's push channel played on loopback: every connection gets the hello the test set, and
// the test sends what the service would push.
class LiveTables : public TableChoice {
protected:
    void SetUp() override {
        TableChoice::SetUp();
        // Port 0 lets the system pick a free port, which connect() reads back for the channel's
        // address.
        ASSERT_TRUE(feed.listen(QHostAddress::LocalHost, 0));
        // The hello is read when a connection arrives, so a test must set it before calling
        // connect(). QObject is named because a bare connect would find this class's own method.
        QObject::connect(&feed, &QWebSocketServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left. The sockets remain children of the feed, and the list only borrows them.
            while (QWebSocket* socket = feed.nextPendingConnection()) {
                sockets.append(socket);
                socket->sendTextMessage(hello);
            }
        });
        server.setReply("GET", "/api/settings/tables", {200, R"({"tables":"all"})"});
    }
    // The provider goes before the channel, because it works through the plain pointer taken from
    // the channel in connect().
    void TearDown() override {
        provider.reset();
        channel.reset();
        TableChoice::TearDown();
    }

    // The channel must exist and be set in live before start(). The poll comes once the provider
    // is live, and fetches by request what the hello does not bring, such as the reading mode.
    void connect() {
        channel = std::make_unique<LiveChannel>(QStringLiteral("http://127.0.0.1:%1").arg(feed.serverPort()), "test-key");
        live = channel.get();
        start();
        ASSERT_TRUE(testing::waitUntil([&] { return provider->isLive(); }));
        poll();
    }

    // The channel has no acknowledgement: tests wait for what a message changes.
    void push(const QString& message) {
        for (QWebSocket* socket : sockets) socket->sendTextMessage(message);
    }

    // The road goes in as a JSON object, without quotes around it. Passing both values to one
    // arg() call fills them in a single pass, so a percent sign in the first is not taken for a
    // placeholder.
    static QString roadMessage(const QString& table, const QString& letters, const QString& firstX) {
        return QStringLiteral(R"({"type":"road","table":"%1","road":%2})")
            .arg(table, QString::fromUtf8(roadJson(roadOf(letters, firstX))));
    }

    QWebSocketServer feed{QStringLiteral("feed"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket*> sockets;
    std::unique_ptr<LiveChannel> channel;
    QString hello;
};

TEST_F(LiveTables, AnotherTablesPushedRoadMovesItsChipOnlyUntilItIsChosen) {
    hello = QStringLiteral(R"({"type":"hello","table":"%1","tables":%2,"road":%3,"predictions":null})")
                .arg(table1, QString::fromUtf8(testing::tablesJson({{table1, "A", 12, "reading", true}, {table2, "B", 3}})),
                     QString::fromUtf8(roadJson(roadOf("PPBBPBPPBBPB", "7"))));
    connect();
    ASSERT_EQ(provider->tablesMode(), "all");
    // Two tables come from the hello, while /api/tables would still answer with four.
    EXPECT_EQ(provider->tables().size(), 2);
    EXPECT_EQ(provider->shownTable(), table1);
    EXPECT_EQ(provider->results().size(), 12);
    EXPECT_EQ(server.requestCount("/api/svgdata"), 0) << "the channel brings the shown road";
    EXPECT_EQ(server.requestCount(tablePath("/api/svgdata", table2)), 1) << "a chip's road not pushed yet is asked for once";

    // Cleared so that the check below shows that a push for a table not shown logs nothing.
    console.clear();
    push(roadMessage(table2, "BBPP", "2"));
    ASSERT_TRUE(testing::waitUntil([&] { return provider->tableRoad(table2) == "BBPP"; }));
    EXPECT_EQ(provider->results().size(), 12);
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();

    // Chosen, it is asked for once by request, then followed on the channel.
    server.setReply(tablePath("/api/svgdata", table2), {200, roadJson(roadOf("BBPP", "2"))});
    provider->chooseTable(table2);
    server.clearRequests();
    poll();
    EXPECT_EQ(server.requestCount(tablePath("/api/svgdata", table2)), 1);
    EXPECT_EQ(outcomes(), (QStringList{"Banker", "Banker", "Player", "Player"}));
    server.clearRequests();
    poll();
    EXPECT_EQ(server.requestCount(tablePath("/api/svgdata", table2)), 0) << "followed on the channel now";

    push(roadMessage(table2, "BBPPB", "2"));
    ASSERT_TRUE(testing::waitUntil([&] { return provider->results().size() == 5; }));
    // The first table is now the one not shown, so its longer road moves its chip and leaves the
    // five shown hands alone. Waiting for the chip first makes sure the message has arrived before
    // that is checked.
    push(roadMessage(table1, "PPBBPBPPBBPBP", "7"));
    ASSERT_TRUE(testing::waitUntil([&] { return provider->tableRoad(table1) == "PPBBPBPPBBPBP"; }));
    EXPECT_EQ(provider->results().size(), 5);
    EXPECT_FALSE(provider->isNewGame());
}

// In the mode of one table the channel brings only the focused table: another chosen table is polled,
// every tick, while the pushed roads of the focused one move its chip.
TEST_F(LiveTables, AChosenTableTheChannelDoesNotBringIsPolled) {
    server.setReply("GET", "/api/settings/tables", {200, R"({"tables":"newest"})"});
    // The second table is listed as closed. For a chip that would mean one request for good, but a
    // chosen table is asked for again regardless.
    hello = QStringLiteral(R"({"type":"hello","table":"%1","tables":%2,"road":%3,"predictions":null})")
                .arg(table1, QString::fromUtf8(testing::tablesJson({{table1, "A", 12, "reading", true}, {table2, "B", 3, "closed"}})),
                     QString::fromUtf8(roadJson(roadOf("PPBBPBPPBBPB", "7"))));
    connect();
    ASSERT_EQ(provider->tablesMode(), "newest");
    provider->chooseTable(table2);
    // The clock does not move between these polls, so the five-second limit on the other tables'
    // roads does not hold back the shown one.
    for (int i = 0; i < 3; ++i) {
        server.clearRequests();
        poll();
        EXPECT_EQ(server.requestCount(tablePath("/api/svgdata", table2)), 1) << "poll " << i;
    }
    EXPECT_EQ(outcomes(), (QStringList{"Banker", "Banker", "Player"}));
    push(roadMessage(table1, "PPBBPBPPBBPBP", "7"));
    ASSERT_TRUE(testing::waitUntil([&] { return provider->tableRoad(table1) == "PPBBPBPPBBPBP"; }));
    EXPECT_EQ(provider->results().size(), 3);
}

// With no table chosen, a pushed road replaces the shown one even when its table is not in the
// list. It counts as the same view going on, so the fall from 12 hands to 3 starts a new session,
// unlike a switch made by choice.
TEST_F(LiveTables, InTheModeOfOneTableANewWindowsRoadIsTheShownRoadAsBefore) {
    server.setReply("GET", "/api/settings/tables", {200, R"({"tables":"newest"})"});
    hello = QStringLiteral(R"({"type":"hello","table":"%1","tables":%2,"road":%3,"predictions":null})")
                .arg(table1, QString::fromUtf8(testing::tablesJson({{table1, "A", 12, "reading", true}})),
                     QString::fromUtf8(roadJson(roadOf("PPBBPBPPBBPB", "7"))));
    connect();
    ASSERT_EQ(provider->tablesMode(), "newest");
    push(roadMessage(table3, "BPB", "9"));
    ASSERT_TRUE(testing::waitUntil([&] { return provider->results().size() == 3; }));
    EXPECT_TRUE(provider->isNewGame()) << "the new window's shoe, by the road's own rule";
    EXPECT_TRUE(console.contains("[TAVEN] _isNewGameSession: Data count decreased from 12 to 3 -> new session"));
    // The road was replaced without a change of table being announced.
    EXPECT_FALSE(console.contains("[TAVEN] Showing table: " + table3));
}

} // namespace
} // namespace tivra
