/*
 * Drives the HTTP front over real loopback connections and checks status, headers, body and log
 * lines. For each fixture test a server starts on a free port with an empty road store; some tests
 * then put a road straight into that process-wide store with updateSvgData and read it back
 * through requests. Log lines are captured from the start of a test, so a count of them covers
 * every request made before it. The last two tests need no fixture: one calls a router directly
 * with an in-memory writer, the other starts a server of its own.
 */
#include "shell/front_key.hpp"
#include "shell/http_server.hpp"
#include "shell/road_routes.hpp"
#include "shell/router.hpp"
#include "shell/routes.hpp"
#include "shell/test_client.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "reader/road_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

using namespace orvane;
using test::httpRequest;

namespace {

using front_testing::key;

class HttpFront : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, so test runs side by side do not collide; port()
    // tells which one it was. The store is emptied before the server starts, so the first request
    // finds no road.
    void SetUp() override {
        setConfig(ServiceConfig{key, "s", "", ""});
        road::resetForTests();
        auto started = shell::startServer("127.0.0.1", 0, shell::buildRouteTable());
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
    }
    // The store outlives the fixture, so it is emptied again here, after the server has been
    // stopped, and the next test does not find this one's road.
    void TearDown() override {
        server->stop();
        road::resetForTests();
    }
    std::uint16_t port() const { return server->port(); }

    std::unique_ptr<shell::Server> server;
    // Built with the fixture, ahead of SetUp. Members are destroyed in reverse order, so the
    // capture goes before the server object, which TearDown has already stopped by then.
    log::Capture logs;
};

} // namespace

TEST_F(HttpFront, RoadEndpointChecksTheKey) {
    struct Case {
        const char* method;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
        const char* body;
    };
    // Same length as the key and different in the first character only, which holds as long as the
    // key does not itself begin with a capital K.
    std::string oneLetterOff = key;
    oneLetterOff[0] = 'K';
    // The header name matches in any letter case, and blanks and tabs around the value are dropped
    // before it is compared. A missing header and an empty one get the same 401 as a wrong key.
    const Case cases[] = {
        {"GET", {{"X-API-Key", key}}, 200, "[]\n"},
        {"POST", {{"X-API-Key", key}}, 200, "[]\n"},
        {"GET", {{"x-api-key", key}}, 200, "[]\n"},
        {"GET", {{"X-API-Key", " \t" + key + " "}}, 200, "[]\n"},
        {"GET", {}, 401, "Unauthorized\n"},
        {"GET", {{"X-API-Key", ""}}, 401, "Unauthorized\n"},
        {"GET", {{"X-API-Key", oneLetterOff}}, 401, "Unauthorized\n"},
    };
    // The rows share one server and one log capture, so their order matters to the checks after
    // the loop: the first must be a keyed GET and the last a refused GET.
    for (const auto& c : cases) {
        auto reply = httpRequest(port(), c.method, "/api/svgdata", c.headers);
        EXPECT_EQ(reply.status, c.status) << c.method;
        EXPECT_EQ(reply.body, c.body);
        if (c.status == 200) EXPECT_EQ(reply.headers.value("Content-Type"), "application/json");
        else {
            EXPECT_EQ(reply.headers.value("Content-Type"), "text/plain; charset=utf-8");
            EXPECT_EQ(reply.headers.value("X-Content-Type-Options"), "nosniff");
        }
    }
    auto lines = logs.lines();
    // Keyed requests from one address log one access line a second; the three refused ones each
    // log their access line and their refusal.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(lines[0].starts_with("API 접근: /api/svgdata | Method: GET | IP: 127.0.0.1:")) << lines[0];
    EXPECT_TRUE(lines.back().starts_with("[AUTH] SVG 데이터 API 키 검증 실패 - Method: GET, Path: /api/svgdata, IP: "
                                         "127.0.0.1:"));
    for (const auto& l : lines) EXPECT_EQ(l.find(key), std::string::npos) << "key leaked into the log";
}

TEST_F(HttpFront, KeyedRoadRequestsLogOneLineASecondPerAddressAndCountTheRest) {
    // The first of the five is logged at once; those that follow within the same second are only
    // counted.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}}).status, 200);
    // Slightly more than the one-second window, so the sixth request falls into a new one and gets
    // a line of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}}).status, 200);
    std::size_t accessLines = 0, leftOut = 0;
    // regex_match needs the whole line to fit, so the counting line must end at the bare address,
    // while an access line carries a colon and more after it. The group picks out how many
    // requests were left out.
    const std::regex counted(R"(API 접근 (\d+)건 생략 - IP: 127\.0\.0\.1)");
    for (const auto& line : logs.lines()) {
        std::smatch m;
        if (line.starts_with("API 접근: /api/svgdata | Method: GET | IP: 127.0.0.1:")) ++accessLines;
        else if (std::regex_match(line, m, counted)) leftOut += std::stoul(m[1]);
        else ADD_FAILURE() << line;
    }
    // Usually two lines, for the first and the sixth request. The third is allowed for a slow run
    // in which the first five spread over two windows.
    EXPECT_LE(accessLines, 3u);
    // In the usual run two access lines and a count of four left out make 2 + 4 = 6, the number of
    // requests sent. A request that was neither logged nor counted would make the sum fall short.
    EXPECT_EQ(accessLines + leftOut, 6u) << "every request is logged or counted";
}

TEST_F(HttpFront, RoadEndpointServesTheStoredRoad) {
    road::updateSvgData({road::SVGData{"0", "0", "B", "banker", "a > b", "tag:svg"}});
    auto reply = httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}});
    EXPECT_EQ(reply.body, R"([{"DataX":"0","DataY":"0","Text":"B","Type":"banker","Selector":"a \u003e b",)"
                          R"("Element":"tag:svg"}])"
                          "\n");
}

TEST_F(HttpFront, RoadsEndpointChecksTheKeyLikeTheRoad) {
    // The last value is the whole key with one more character, so a check that compares only as
    // many characters as the key has would wrongly accept it.
    for (const auto& headers : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {}, {{"X-API-Key", ""}}, {{"X-API-Key", key + "x"}}}) {
        auto reply = httpRequest(port(), "GET", "/api/roads", headers);
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.body, "Unauthorized\n");
        EXPECT_EQ(reply.headers.value("Content-Type"), "text/plain; charset=utf-8");
    }
    auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 6u); // an access line and a refusal for each
    EXPECT_TRUE(lines[0].starts_with("API 접근: /api/roads | Method: GET | IP: 127.0.0.1:")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("[AUTH] 파생 로드 API 키 검증 실패 - Method: GET, Path: /api/roads, IP: "
                                     "127.0.0.1:"))
        << lines[1];
    for (const auto& l : lines) EXPECT_EQ(l.find(key), std::string::npos) << "key leaked into the log";
}

TEST_F(HttpFront, RoadsEndpointDerivesTheRoadsFromTheOutcomesTheEngineReads) {
    // With no road stored the lists are empty arrays, while the forecast for the next hand keeps
    // all its fields and sets them to null.
    auto empty = httpRequest(port(), "GET", "/api/roads", {{"X-API-Key", key}});
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(empty.body, R"({"bigEyeBoy":[],"smallRoad":[],"cockroachPig":[],"next":{)"
                          R"("Banker":{"bigEyeBoy":null,"smallRoad":null,"cockroachPig":null},)"
                          R"("Player":{"bigEyeBoy":null,"smallRoad":null,"cockroachPig":null}}})"
                          "\n");

    // B B B P P B B B B P B; a record that names no side in its Type or its Text is no hand.
    road::Road stored;
    int column = 0;
    // Each run is one column and each letter one row, so the column lengths are 3, 2, 4, 1, 1.
    // Type is written as "Banker win" or "player", so the side has to be found in mixed case and
    // among other words.
    for (std::string_view run : {"BBB", "PP", "BBBB", "P", "B"}) {
        for (std::size_t row = 0; row < run.size(); ++row)
            stored.push_back({std::to_string(column), std::to_string(row), std::string(1, run[row]),
                              run[row] == 'B' ? "Banker win" : "player", "", ""});
        // Sits right below the two P hands. Counted as a hand, it would make that column three
        // long, equal to the first, and turn the second bigEyeBoy entry from blue to red.
        if (column == 1) stored.push_back({"1", "2", "T", "tie", "", ""});
        ++column;
    }
    road::updateSvgData(stored);
    auto reply = httpRequest(port(), "GET", "/api/roads", {{"X-API-Key", key}});
    EXPECT_EQ(reply.status, 200);
    // A hand opening a column compares the lengths of two earlier columns, red if equal: for
    // bigEyeBoy the third column compares 2 with 3, so blue. A hand further down looks at an
    // earlier column and is blue only where that column ends right above its row. smallRoad and
    // cockroachPig look one and two columns further back. For "next", a B would be row 1 of the
    // last column, beside a column of length 1, so blue; a P would open a new column and compare 1
    // with 1, so red.
    EXPECT_EQ(reply.body,
              R"({"bigEyeBoy":["red","blue","red","blue","red","blue","blue"],)"
              R"("smallRoad":["red","red","blue","blue","blue"],"cockroachPig":["blue"],"next":{)"
              R"("Banker":{"bigEyeBoy":"blue","smallRoad":"red","cockroachPig":"red"},)"
              R"("Player":{"bigEyeBoy":"red","smallRoad":"blue","cockroachPig":"blue"}}})"
              "\n");
}

TEST_F(HttpFront, TablePageTakesEveryOtherPath) {
    road::updateSvgData({road::SVGData{"0", "0", "P", "<player>", "", ""}});
    // No key is sent. The trailing slash makes "/api/svgdata/" a different path from the keyed
    // endpoint, and an unknown path under /api gets the page with status 200, not a 404.
    for (const char* path : {"/", "/api/svgdata/", "/favicon.ico", "/api/unknown"}) {
        auto reply = httpRequest(port(), "GET", path);
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_EQ(reply.headers.value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(reply.body.find("<title>Real-time Data</title>"), std::string::npos);
        EXPECT_NE(reply.body.find("<h2>Real-time Data</h2>"), std::string::npos);
        // The timed reload sits inside noscript, so it works only in browsers without scripts; the
        // others get their updates through the WebSocket checked next.
        EXPECT_NE(reply.body.find(R"(<noscript><meta http-equiv="refresh" content="3"></noscript>)"), std::string::npos);
        EXPECT_NE(reply.body.find(R"(new WebSocket(scheme + location.host + "/api/live?view=page"))"), std::string::npos);
        EXPECT_NE(reply.body.find("<th>Data-X</th><th>Data-Y</th><th>Type</th><th>Text</th>"), std::string::npos);
        EXPECT_NE(reply.body.find("<td>&lt;player&gt;</td>"), std::string::npos);
        // The page's own script, and none from the road's texts.
        EXPECT_EQ(reply.body.find("<script"), reply.body.rfind("<script"));
    }
}

TEST_F(HttpFront, CrossOriginLayer) {
    // OPTIONS with both Origin and Access-Control-Request-Method is a preflight. It is answered
    // without a key, since browsers do not send custom headers with it.
    auto preflight = httpRequest(port(), "OPTIONS", "/api/svgdata",
                                 {{"Origin", "http://a.test"},
                                  {"Access-Control-Request-Method", "GET"},
                                  {"Access-Control-Request-Headers", "x-api-key"}});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.body, "");
    EXPECT_EQ(preflight.headers.value("Vary"),
              "Origin, Access-Control-Request-Method, Access-Control-Request-Headers");
    EXPECT_EQ(preflight.headers.value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(preflight.headers.value("Access-Control-Allow-Methods"), "GET");
    EXPECT_EQ(preflight.headers.value("Access-Control-Allow-Headers"), "X-API-Key, Authorization, Content-Type");
    // Browsers reject a credentialed answer whose allowed origin is "*", so the two headers must
    // not appear together.
    EXPECT_FALSE(preflight.headers.has("Access-Control-Allow-Credentials"));
    EXPECT_TRUE(logs.lines().empty()) << "a preflight never reaches the route";

    // A method that is not allowed still gets 204. The refusal is the absent
    // Access-Control-Allow-Origin, without which a browser does not send the real request.
    auto oddMethod = httpRequest(port(), "OPTIONS", "/api/svgdata",
                                 {{"Origin", "http://a.test"}, {"Access-Control-Request-Method", "PATCH"}});
    EXPECT_EQ(oddMethod.status, 204);
    EXPECT_FALSE(oddMethod.headers.has("Access-Control-Allow-Origin"));

    // Without Access-Control-Request-Method this is an ordinary request, so it reaches the route
    // and fails the key check. The two lines are its access line and refusal, which also shows
    // that the PATCH preflight logged nothing.
    auto plainOptions = httpRequest(port(), "OPTIONS", "/api/svgdata", {{"Origin", "http://a.test"}});
    EXPECT_EQ(plainOptions.status, 401);
    EXPECT_EQ(logs.lines().size(), 2u);

    auto withOrigin = httpRequest(port(), "GET", "/api/svgdata", {{"Origin", "http://a.test"}, {"X-API-Key", key}});
    EXPECT_EQ(withOrigin.headers.value("Access-Control-Allow-Origin"), "*");
    EXPECT_FALSE(withOrigin.headers.has("Access-Control-Allow-Credentials"));
    EXPECT_EQ(withOrigin.headers.value("Vary"), "Origin");

    // Vary names Origin even when the request has none, because the answer depends on it: a shared
    // cache could otherwise hand this reply, which lacks the allow header, to a page from another
    // origin.
    auto noOrigin = httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}});
    EXPECT_FALSE(noOrigin.headers.has("Access-Control-Allow-Origin"));
    EXPECT_EQ(noOrigin.headers.value("Vary"), "Origin");
}

// The allowed headers are a fixed list, not an echo of what was asked. Neither requested name is
// on it, so a browser would hold back the real request although the preflight returns 204.
TEST_F(HttpFront, PreflightsAllowOnlyTheHeadersTheRoutesRead) {
    auto preflight = httpRequest(port(), "OPTIONS", "/api/users",
                                 {{"Origin", "http://a.test"},
                                  {"Access-Control-Request-Method", "POST"},
                                  {"Access-Control-Request-Headers", "x-forwarded-for, cookie"}});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.headers.value("Access-Control-Allow-Headers"), "X-API-Key, Authorization, Content-Type");
    EXPECT_FALSE(preflight.headers.has("Access-Control-Allow-Credentials"));
}

TEST_F(HttpFront, KeyedAndAccountRoutesAnswerOnlyUnderThisMachinesNames) {
    // Replaces the configuration while the server is running, so the host names must be read after
    // start, not fixed when the route table is built. The name has mixed case to show that it
    // matches "orvane.lan" below.
    setConfig(ServiceConfig{key, "s", "", "", "", {"Orvane.LAN", "192.168.1.20"}});
    // The key is right, so the 421 can only come from the Host check.
    auto refused = httpRequest(port(), "GET", "/api/svgdata", {{"Host", "attacker.example"}, {"X-API-Key", key}});
    EXPECT_EQ(refused.status, 421);
    ASSERT_FALSE(logs.lines().empty());
    const std::string line = logs.lines().back();
    EXPECT_TRUE(line.starts_with("[AUTH] 알 수 없는 Host 거부 - Method: GET, Path: /api/svgdata, IP: 127.0.0.1:")) << line;
    EXPECT_TRUE(line.ends_with(", Host: attacker.example")) << line;
    struct Case {
        std::string host;
        bool answered;
    };
    const Case cases[] = {
        {"127.0.0.1:8081", true},  {"127.0.0.2", true},        {"localhost:8081", true}, {"LOCALHOST.", true},
        {"[::1]:8081", true},      {"orvane.lan:8081", true},  {"192.168.1.20", true},
        {"attacker.example", false}, {"attacker.example:8081", false}, {"localhost.attacker.example", false},
        {"127.0.0.1.attacker.example", false}, {"[::2]", false}, {"192.168.1.21:8081", false},
    };
    const std::pair<const char*, const char*> routes[] = {
        {"GET", "/api/svgdata"}, {"GET", "/api/roads"},  {"POST", "/api/login"}, {"POST", "/api/admin/login"},
        {"GET", "/api/users"},   {"PUT", "/api/users/1"}, {"GET", "/api/predict"}, {"GET", "/api/stats"},
        {"GET", "/api/export"},
    };
    for (const auto& c : cases)
        for (const auto& [method, path] : routes) {
            auto reply = httpRequest(port(), method, path, {{"Host", c.host}, {"X-API-Key", key}});
            // Only the Host check is tested here. An accepted host may still get another error, as
            // when a route wants more than the key, so any status but 421 will do.
            if (c.answered) {
                EXPECT_NE(reply.status, 421) << c.host << " " << path;
            } else {
                EXPECT_EQ(reply.status, 421) << c.host << " " << path;
                EXPECT_EQ(reply.body, "Misdirected Request\n");
            }
        }
    // The table page shows the road to anyone, as before.
    auto page = httpRequest(port(), "GET", "/", {{"Host", "attacker.example"}});
    EXPECT_EQ(page.status, 200);
}

TEST_F(HttpFront, BadInputIsRefusedAndTheServerGoesOn) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* statusLine;
    };
    // The last request announces 10000000 body bytes but sends 1000, so the 413 must follow from
    // the announced length without waiting for the rest. It carries no key either: the size is
    // refused before the route could answer 401.
    const Case cases[] = {
        {"garbage request line", "HELLO THERE\r\n\r\n", "HTTP/1.1 400"},
        {"bad header", "GET / HTTP/1.1\r\nHost x\r\n\r\n", "HTTP/1.1 400"},
        {"huge header", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(40000, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
        {"huge body", "POST /api/svgdata HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10000000\r\n\r\n" +
                          std::string(1000, 'b'),
         "HTTP/1.1 413"},
    };
    for (const auto& c : cases) {
        std::string answer = test::rawExchange(port(), c.bytes);
        EXPECT_TRUE(answer.starts_with(c.statusLine)) << c.name << ": " << answer.substr(0, 60);
        // A normal request after each bad one shows that the refusal ended only its own
        // connection.
        EXPECT_EQ(httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}}).status, 200) << c.name;
    }
}

TEST_F(HttpFront, KeepAliveServesSeveralRequestsOnOneConnection) {
    // Both requests are sent in one go, the second before the first is answered. The second asks
    // for the connection to be closed, which marks the end of the exchange.
    std::string two = "GET /api/svgdata HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + key +
                      "\r\n\r\nGET /api/svgdata HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nX-API-Key: " + key +
                      "\r\n\r\n";
    std::string answer = test::rawExchange(port(), two);
    // The store is empty, so each body is "[]" and each answer adds one opening bracket.
    EXPECT_EQ(std::count(answer.begin(), answer.end(), '['), 2) << answer;
}

// A pattern ending in a slash takes everything below it; one without matches only the exact path.
// So "/api/usersx" and "/api/predict/" both fall through to "/", which takes whatever nothing
// longer matches, and "/API/predict" does too because letter case counts.
TEST(Router, LongestPatternWinsAndTrailingSlashMatchesTheSubtree) {
    auto named = [](std::string name) {
        return [name](http::ResponseWriter& w, const http::Request&) { (void)w.write(name); };
    };
    auto router = shell::makeRouter({{"/", named("root")},
                                     {"/api/users", named("users")},
                                     {"/api/users/", named("user")},
                                     {"/api/predict", named("predict")}});
    const std::pair<const char*, const char*> cases[] = {
        {"/", "root"},           {"/api/users", "users"},     {"/api/users/", "user"},
        {"/api/users/3", "user"}, {"/api/users/3/x", "user"}, {"/api/usersx", "root"},
        {"/api/predict", "predict"}, {"/api/predict/", "root"}, {"/API/predict", "root"},
    };
    for (auto [path, want] : cases) {
        http::MemoryResponseWriter w;
        http::Request req;
        req.method = "GET";
        req.path = path;
        router(w, req);
        EXPECT_EQ(w.body, want) << path;
    }
}

TEST(Server, ListeningOnATakenPortFails) {
    auto first = shell::startServer("127.0.0.1", 0, [](http::ResponseWriter&, const http::Request&) {});
    ASSERT_TRUE(first);
    // The first server stays alive until the end of the test and keeps its port, so binding it
    // again must fail. The failure comes back as an error value that names the step, "bind: ".
    auto second = shell::listen("127.0.0.1", (*first)->port(), [](http::ResponseWriter&, const http::Request&) {});
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().message.find("bind: "), std::string::npos) << second.error().message;
}
