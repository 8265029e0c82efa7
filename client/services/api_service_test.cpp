/*
 * Checks ApiService against a scripted local server: what goes out (paths, headers, escaped table
 * ids) and what comes back to the callback (responses, transport errors, timeouts, or nothing once
 * the context is gone). Most tests script a reply, run one request through call() and compare.
 * Results have two layers: the outer optional says whether the callback ran, the inner expected
 * whether an HTTP reply arrived.
 */
#include "services/api_service.hpp"
#include "testing/scripted_server.hpp"
#include "testing/wait.hpp"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <optional>

namespace tivra {
namespace {

using testing::HttpReply;
using testing::ScriptedServer;
using testing::waitUntil;

// Runs one request to its end and gives what the callback received.
// A table-bound request asks about the focused table here.
std::optional<ApiResult> call(ApiService& api, void (ApiService::*request)(QObject*, ApiCallback, const QString&)) {
    // Lives only as long as this function, so if the wait fails, a late reply cannot write to
    // `got` after it is gone.
    QObject context;
    std::optional<ApiResult> got;
    (api.*request)(&context, [&](ApiResult r) { got = std::move(r); }, QString());
    // An empty optional means that the callback never ran, which is different from a callback that
    // received an error.
    if (!waitUntil([&] { return got.has_value(); })) return std::nullopt;
    return got;
}

TEST(ApiServiceTest, RepliesOfEveryStatusAreResponsesWithTheirBody) {
    ScriptedServer server;
    ApiService api(server.url(), "k");
    struct Case {
        HttpReply reply;
        ApiResponse expected;
    };
    // The error statuses must arrive as responses, not errors. The Korean text checks the UTF-8
    // decoding, and the last case that an empty body is still a response.
    const Case cases[] = {
        {{200, R"([{"DataX":"1"}])"}, {200, R"([{"DataX":"1"}])"}},
        {{401, "Unauthorized\n", "text/plain; charset=utf-8"}, {401, "Unauthorized\n"}},
        {{500, "Internal server error\n", "text/plain; charset=utf-8"}, {500, "Internal server error\n"}},
        {{200, "[{\"strategy\":\"가우시안 프로세스\"}]"}, {200, QStringLiteral("[{\"strategy\":\"가우시안 프로세스\"}]")}},
        {{200, ""}, {200, ""}},
    };
    for (const auto& c : cases) {
        server.setReply("/api/svgdata", c.reply);
        auto got = call(api, &ApiService::fetchSvgData);
        ASSERT_TRUE(got.has_value());
        ASSERT_TRUE(got->has_value()) << got->error().toStdString();
        EXPECT_EQ(**got, c.expected);
    }
}

// An id is an address of its own: every "/", ":", "#", "&", "+" and non-ASCII letter in it is escaped, so
// that the service reads back exactly the id it listed.
TEST(ApiServiceTest, TableBoundRequestsCarryTheTableIdEscaped) {
    ScriptedServer server;
    ApiService api(server.url(), "k");
    // The second id differs from the first only by "#2". Left unescaped, that part would be a
    // fragment and would not be sent, so both would name the same table. The third has a space,
    // "&" and "+", which must become %20, %26 and %2B.
    const struct {
        QString id;
        QByteArray query;
    } ids[] = {
        {"http://127.0.0.1:8090/table/1", "?table=http%3A%2F%2F127.0.0.1%3A8090%2Ftable%2F1"},
        {"http://127.0.0.1:8090/table/1#2", "?table=http%3A%2F%2F127.0.0.1%3A8090%2Ftable%2F1%232"},
        {"https://casino.test/live/바카라 A&B+C", "?table=https%3A%2F%2Fcasino.test%2Flive%2F%EB%B0%94%EC%B9%B4%EB%9D%BC%20A%26B%2BC"},
    };
    using Request = void (ApiService::*)(QObject*, ApiCallback, const QString&);
    const std::pair<Request, QByteArray> routes[] = {{&ApiService::fetchSvgData, "/api/svgdata"},
                                                     {&ApiService::fetchPredictions, "/api/predict"},
                                                     {&ApiService::fetchReading, "/api/reading"},
                                                     {&ApiService::fetchStats, "/api/stats"}};
    for (const auto& [request, path] : routes) {
        for (const auto& id : ids) {
            // Drops the requests of earlier rounds, so that the one counted and compared below
            // belongs to this id.
            server.clearRequests();
            // call() cannot be used here because it passes an empty table, so the request is run
            // by hand. The result is ignored; only the address sent matters.
            QObject context;
            bool done = false;
            (api.*request)(&context, [&](ApiResult) { done = true; }, id.id);
            ASSERT_TRUE(waitUntil([&] { return done; }));
            ASSERT_EQ(server.requests().size(), 1);
            EXPECT_EQ(server.requests()[0].path, path + id.query);
        }
    }
}

TEST(ApiServiceTest, SendsTheKeyAndTheRightPaths) {
    ScriptedServer server;
    server.setReply("/api/svgdata", {200, "[]"});
    server.setReply("/api/predict", {200, R"({"nextPredictions":[],"history":[]})"});
    // The extra slash must be removed by the constructor, or the paths compared below would start
    // with two.
    ApiService api(server.url() + "/", "abcDEF123");
    // Each call waits for its reply before the next begins, which fixes the order of the recorded
    // requests.
    ASSERT_TRUE(call(api, &ApiService::fetchSvgData));
    ASSERT_TRUE(call(api, &ApiService::fetchPredictions));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/svgdata");
    EXPECT_EQ(requests[0].headers.value("x-api-key"), "abcDEF123");
    // Only the prediction request carries a content type, although neither has a body.
    EXPECT_FALSE(requests[0].headers.contains("content-type"));
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/api/predict");
    EXPECT_EQ(requests[1].headers.value("x-api-key"), "abcDEF123");
    EXPECT_EQ(requests[1].headers.value("content-type"), "application/json");
}

TEST(ApiServiceTest, AStoppedServiceIsAnErrorNotAResponse) {
    // A port that was just free: nothing listens there any more.
    QTcpServer probe;
    // Port 0 lets the system pick a free port.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    ApiService api(QStringLiteral("http://127.0.0.1:%1").arg(port), "k");
    auto got = call(api, &ApiService::fetchSvgData);
    ASSERT_TRUE(got.has_value());
    ASSERT_FALSE(got->has_value());
    EXPECT_TRUE(got->error().contains("refused", Qt::CaseInsensitive)) << got->error().toStdString();
}

TEST(ApiServiceTest, AServiceThatStallsIsGivenUpAtTheTimeLimit) {
    struct Case {
        std::chrono::milliseconds limit;
        QString error;
    };
    // One limit for each form of durationText: 150 is not a multiple of 1000 and stays in
    // milliseconds, while 1000 becomes "1 s".
    const Case cases[] = {
        {std::chrono::milliseconds(150), "the service did not answer within 150 ms"},
        {std::chrono::seconds(1), "the service did not answer within 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        ScriptedServer server;
        // The server takes the request but holds back its reply, so only the client's timer can
        // end it.
        server.hold("/api/predict");
        ApiService api(server.url(), "k", c.limit);
        auto got = call(api, &ApiService::fetchPredictions);
        ASSERT_TRUE(got.has_value());
        ASSERT_FALSE(got->has_value());
        EXPECT_EQ(got->error(), c.error);
        // The request was given up: the connection is gone.
        EXPECT_TRUE(waitUntil([&] { return server.waiting("/api/predict") == 0; }));
        // One request in all: a timeout is reported, not retried.
        EXPECT_EQ(server.requestCount("/api/predict"), 1);
    }
}

TEST(ApiServiceTest, ACallbackWhoseContextIsGoneIsNotCalled) {
    ScriptedServer server;
    server.setReply("/api/svgdata", {200, "[]"});
    ApiService api(server.url(), "k");
    bool called = false;
    {
        // Destroyed before the event loop runs again, so the reply cannot have been delivered yet.
        QObject context;
        api.fetchSvgData(&context, [&](ApiResult) { called = true; });
    }
    // Losing the context does not cancel the request; it still reaches the server, and only the
    // callback is dropped.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/api/svgdata") == 1; }));
    // Give the reply time to arrive and be dropped.
    std::optional<ApiResult> after = call(api, &ApiService::fetchSvgData);
    // The second request went out after the first and has been answered, so the first had its
    // chance to call back.
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(called);
}

TEST(ApiServiceTest, GetInstanceIsOneSharedInstanceOnTheConfiguredAddress) {
    // Must precede the first getInstance() in the process, since the address is read only when the
    // instance is created. No request is sent, so nothing has to listen there.
    qputenv("ORVANE_SERVICE_URL", "http://127.0.0.1:1");
    ApiService& first = ApiService::getInstance();
    EXPECT_EQ(&first, &ApiService::getInstance());
    EXPECT_EQ(first.baseUrl(), "http://127.0.0.1:1");
}

} // namespace
} // namespace tivra
