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
std::optional<ApiResult> call(ApiService& api, void (ApiService::*request)(QObject*, ApiCallback)) {
    QObject context;
    std::optional<ApiResult> got;
    (api.*request)(&context, [&](ApiResult r) { got = std::move(r); });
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

TEST(ApiServiceTest, SendsTheKeyAndTheRightPaths) {
    ScriptedServer server;
    server.setReply("/api/svgdata", {200, "[]"});
    server.setReply("/api/predict", {200, R"({"nextPredictions":[],"history":[]})"});
    ApiService api(server.url() + "/", "abcDEF123");
    ASSERT_TRUE(call(api, &ApiService::fetchSvgData));
    ASSERT_TRUE(call(api, &ApiService::fetchPredictions));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/svgdata");
    EXPECT_EQ(requests[0].headers.value("x-api-key"), "abcDEF123");
    EXPECT_FALSE(requests[0].headers.contains("content-type"));
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/api/predict");
    EXPECT_EQ(requests[1].headers.value("x-api-key"), "abcDEF123");
    EXPECT_EQ(requests[1].headers.value("content-type"), "application/json");
}

TEST(ApiServiceTest, AStoppedServiceIsAnErrorNotAResponse) {
    // A port that was just free: nothing listens there any more.
    QTcpServer probe;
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
    const Case cases[] = {
        {std::chrono::milliseconds(150), "the service did not answer within 150 ms"},
        {std::chrono::seconds(1), "the service did not answer within 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        ScriptedServer server;
        server.hold("/api/predict");
        ApiService api(server.url(), "k", c.limit);
        auto got = call(api, &ApiService::fetchPredictions);
        ASSERT_TRUE(got.has_value());
        ASSERT_FALSE(got->has_value());
        EXPECT_EQ(got->error(), c.error);
        // The request was given up: the connection is gone.
        EXPECT_TRUE(waitUntil([&] { return server.waiting("/api/predict") == 0; }));
        EXPECT_EQ(server.requestCount("/api/predict"), 1);
    }
}

TEST(ApiServiceTest, ACallbackWhoseContextIsGoneIsNotCalled) {
    ScriptedServer server;
    server.setReply("/api/svgdata", {200, "[]"});
    ApiService api(server.url(), "k");
    bool called = false;
    {
        QObject context;
        api.fetchSvgData(&context, [&](ApiResult) { called = true; });
    }
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/api/svgdata") == 1; }));
    // Give the reply time to arrive and be dropped.
    std::optional<ApiResult> after = call(api, &ApiService::fetchSvgData);
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(called);
}

TEST(ApiServiceTest, GetInstanceIsOneSharedInstanceOnTheConfiguredAddress) {
    qputenv("ORVANE_SERVICE_URL", "http://127.0.0.1:1");
    ApiService& first = ApiService::getInstance();
    EXPECT_EQ(&first, &ApiService::getInstance());
    EXPECT_EQ(first.baseUrl(), "http://127.0.0.1:1");
}

} // namespace
} // namespace tivra
