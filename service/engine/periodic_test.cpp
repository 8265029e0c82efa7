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

// A road that stays as it is gets one line for each change, however many ticks pass: a record that is
// not a hand, or a shoe too short for predictions, is said once, not every second.
TEST_F(PeriodicDriver, AnUnchangedRoadIsSaidOnceWhateverItHolds) {
    struct Case {
        const char* name;
        std::string letters;
        std::vector<std::string> once; // lines said exactly once
    };
    const Case cases[] = {
        // Eleven outcomes and a circle that is not one: the record count stays above the outcome count.
        {"a record that is not a hand", "PBBPBPPBPBBx",
         {"[PERIODIC_NEW_GAME] New game detected! Total: 0 → 12 | Recent 10: B-P-B-P-P-B-P-B-B"}},
        {"a short shoe", "PBP",
         {"[PERIODIC_NEW_GAME] New game detected! Total: 0 → 3 | Recent 10: P-B-P",
          "[PREDICT] Insufficient data: 3 data points"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        road::resetForTests();
        resetForTests();
        log::Capture capture;
        road::updateSvgData(makeRoad(c.letters));
        start();
        ASSERT_TRUE(eventually([&] { return capture.count(c.once.back()) >= 1; }));
        // Several ticks, with the road read again (an equal list) before each.
        for (int i = 0; i < 3; ++i) {
            road::updateSvgData(makeRoad(c.letters));
            std::this_thread::sleep_for(1100ms);
        }
        for (const auto& line : c.once)
            EXPECT_EQ(capture.count(line), 1u) << line;
        EXPECT_LE(countPrefix(capture, "[RESPONSE]"), 1u);
        // The next hand is said at once.
        road::updateSvgData(makeRoad(c.letters + "B"));
        EXPECT_TRUE(eventually([&] { return countPrefix(capture, "[PERIODIC_NEW_GAME]") == 2; }));
        driver.request_stop();
        driver.join();
    }
}

// Sixteen tables of a few hands each, read again every second for ten seconds: each table's state is
// said once, in the driver's first pass (about 15 lines a table with the pipeline's own), and the log
// does not grow after it.
TEST_F(PeriodicDriver, SixteenShortTablesLogEachStateOnce) {
    road::setTablesMode(road::TablesMode::All);
    for (int t = 0; t < 16; ++t) {
        auto table = road::tableForNewWindow();
        ASSERT_TRUE(table);
        road::setRoadSource(*table, "http://127.0.0.1:8090/table/" + std::to_string(t));
        road::updateSvgData(*table, makeRoad(std::string("PBPBPBPBP").substr(0, 1 + t % 9)));
    }
    log::Capture capture;
    start();
    const auto readAgain = [] {
        for (const auto& table : road::allTables())
            if (table->serial != 0) road::updateSvgData(*table, *road::publishedRoad(*table));
    };
    ASSERT_TRUE(eventually([&] { return countPrefix(capture, "[PERIODIC_NEW_GAME]") == 16; }));
    std::this_thread::sleep_for(1500ms);
    const std::size_t afterFirstPass = capture.lines().size();
    for (int second = 0; second < 10; ++second) {
        readAgain();
        std::this_thread::sleep_for(1s);
    }
    EXPECT_EQ(countPrefix(capture, "[PERIODIC_NEW_GAME]"), 16u);
    EXPECT_LE(afterFirstPass, 17u * 25u);
    EXPECT_EQ(capture.lines().size(), afterFirstPass) << "the log grew while nothing changed";
}

} // namespace
} // namespace orvane::engine
