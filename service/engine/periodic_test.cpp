#include "pipeline_test_support.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace orvane::engine {
namespace {

using namespace std::chrono_literals;
using testing_support::countPrefix;
using testing_support::makeRoad;

std::int64_t lastGameCount() {
    auto table = road::mainTable();
    std::lock_guard lock(table->mu);
    return lastGameCountLocked(*table);
}

// Polls for a condition instead of sleeping a fixed time; generous, since the machine may be busy.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

class PeriodicDriver : public testing::Test {
protected:
    void SetUp() override {
        setConfig(ServiceConfig{"periodic-key", "", "", ""});
        road::resetForTests();
        resetForTests();
        installSessionReset();
    }
    void TearDown() override {
        driver.request_stop();
        if (driver.joinable()) driver.join();
        road::resetForTests();
        resetForTests();
    }
    void start() {
        driver = std::jthread([](std::stop_token stop) { runPeriodicPrediction(stop); });
    }
    std::jthread driver;
};

TEST_F(PeriodicDriver, HandAddedWithoutAClientIsScoredAndCached) {
    log::Capture capture;
    const std::string letters = "PBBPBPPBPBBPBP";
    road::updateSvgData(makeRoad(letters));
    start();
    ASSERT_TRUE(eventually([] { return lastGameCount() == 14; }));
    EXPECT_TRUE(
        capture.contains("[PERIODIC_NEW_GAME] New game detected! Total: 0 → 14 | Recent 10: B-P-P-B-P-B-B-P-B-P"));

    capture.clear();
    road::updateSvgData(makeRoad(letters + "B"));
    ASSERT_TRUE(eventually([] { return lastGameCount() == 15; }));
    EXPECT_TRUE(
        capture.contains("[PERIODIC_NEW_GAME] New game detected! Total: 14 → 15 | Recent 10: P-P-B-P-B-B-P-B-P-B"));
    EXPECT_TRUE(capture.contains("[HISTORY_GEN] New data detected. Calculating history from data index 14 to 14."));
    // The driver's requests carry no peer address.
    ASSERT_EQ(countPrefix(capture, "[RESPONSE] Sending prediction with 6 next predictions and "), 1u);
    for (const auto& l : capture.lines())
        if (l.rfind("[RESPONSE] Sending prediction", 0) == 0) {
            EXPECT_EQ(l.substr(l.size() - 8), " client ") << l;
        }

    // A client's request is now answered from the cache, silently.
    capture.clear();
    http::Request r;
    r.method = "GET";
    r.path = "/api/predict";
    r.headers.set("X-API-Key", "periodic-key");
    http::MemoryResponseWriter w;
    predictHandler(w, r);
    EXPECT_EQ(w.statusCode, 200);
    EXPECT_NE(w.body.find("{\"turn\":15,"), std::string::npos);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(PeriodicDriver, UnchangedRoadTicksSilently) {
    road::updateSvgData(makeRoad("PBBPBPPBPBBP"));
    start();
    ASSERT_TRUE(eventually([] { return lastGameCount() == 12; }));
    log::Capture capture;
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(PeriodicDriver, NonOutcomeRecordKeepsTheDriverLineComingWhileThePipelineServesTheCache) {
    // Eleven outcomes and a circle that is not one: the record count stays above the outcome count.
    road::updateSvgData(makeRoad("PBBPBPPBPBBx"));
    start();
    ASSERT_TRUE(eventually([] { return lastGameCount() == 11; }));
    log::Capture capture;
    ASSERT_TRUE(eventually([&] { return countPrefix(capture, "[PERIODIC_NEW_GAME]") >= 2; }));
    EXPECT_TRUE(
        capture.contains("[PERIODIC_NEW_GAME] New game detected! Total: 11 → 12 | Recent 10: B-P-B-P-P-B-P-B-B"));
    EXPECT_EQ(countPrefix(capture, "[PREDICT]"), 0u);
}

TEST_F(PeriodicDriver, ShortShoeLogsEveryTickUntilTenOutcomes) {
    road::updateSvgData(makeRoad("PBP"));
    log::Capture capture;
    start();
    ASSERT_TRUE(eventually([&] { return capture.count("[PREDICT] Insufficient data: 3 data points") >= 2; }));
    EXPECT_GE(capture.count("[PERIODIC_NEW_GAME] New game detected! Total: 0 → 3 | Recent 10: P-B-P"), 2u);
    EXPECT_GE(capture.count("[RESPONSE] Sending 'Insufficient data' error to client "), 2u);
    EXPECT_EQ(lastGameCount(), 0);
}

} // namespace
} // namespace orvane::engine
