#include "base/config.hpp"
#include "base/log.hpp"
#include "engine.hpp"
#include "pipeline.hpp"
#include "reader/road_store.hpp"
#include "reader/tables.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvane::engine {

namespace {

constexpr std::chrono::seconds tickPeriod{1};

// The driver's wake-up: set by predictSoon (under a table's road lock), taken by the loop.
std::mutex waitMu;
std::condition_variable_any wake;
bool woken = false; // guarded by waitMu

// Runs the table's pipeline when its road differs from the one the driver ran it on last, so that a
// road that stays as it is logs nothing more: neither a short shoe's refusal nor the count of a record
// that is not a hand comes again every second.
void tickTable(road::Table& table) {
    std::size_t recordCount = 0;
    std::int64_t lastCount = 0;
    std::string recent;
    {
        std::lock_guard lock(table.mu);
        const road::RoadSnapshot road = road::svgDataList(table);
        road::RoadSnapshot& seen = driverSeenLocked(table);
        if (seen && (seen == road || *seen == *road)) return;
        seen = road;
        recordCount = road->size();
        lastCount = lastGameCountLocked(table);
        if (lastCount < static_cast<std::int64_t>(recordCount)) recent = road::formatRecentGames(*road, 10);
    }
    if (lastCount < static_cast<std::int64_t>(recordCount))
        log::printf("[PERIODIC_NEW_GAME] New game detected! Total: %d → %d | Recent 10: %s", lastCount, recordCount,
                    recent);
    http::Request request;
    request.method = "GET";
    request.target = "/api/predict";
    request.path = "/api/predict";
    request.headers.set("X-API-Key", config().apiKey);
    http::MemoryResponseWriter writer;
    predictTable(table, writer, request);
}

// Every table's pipeline in turn; each takes only its own table's lock, so a long computation of one
// table holds up no other table's reading.
void tick() {
    for (const auto& table : road::allTables()) tickTable(*table);
    road::notifyTablesChanged();
}

} // namespace

void predictSoon() {
    {
        std::lock_guard lock(waitMu);
        woken = true;
    }
    wake.notify_one();
}

void runPeriodicPrediction(std::stop_token stop) {
    auto next = std::chrono::steady_clock::now() + tickPeriod;
    while (true) {
        bool early;
        {
            std::unique_lock lock(waitMu);
            early = wake.wait_until(lock, stop, next, [] { return woken; });
            if (stop.stop_requested()) return;
            woken = false;
        }
        tick();
        // A computation brought forward leaves the grid alone: the fallback tick still comes.
        if (early) continue;
        next += tickPeriod;
        // Ticks are not queued: after a pass longer than the period one tick is due at once and the
        // ones before it are dropped, so the rhythm resumes on the original grid.
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next += (now - next) / tickPeriod * tickPeriod;
    }
}

void startPeriodicPrediction() {
    runPeriodicPrediction(std::stop_token{});
}

} // namespace orvane::engine
