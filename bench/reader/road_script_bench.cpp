// How long the watch's reading step takes on a demo table whose Big road has 100 columns: the script's
// own time inside the page, the whole DevTools round trip (what the service waits for), and the time
// the page's main thread spends on each reading (what the player could see as a stutter).
//
// Run: build/bench/road_script_bench (starts a Chromium without a window and the demo site on loopback).

#include "reader/browser.hpp"
#include "reader/road_reading.hpp"
#include "reader/road_script.hpp"
#include "shell/http_server.hpp"
#include "web/site.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace orvane;
using namespace std::chrono_literals;

constexpr int columns = 100;

// Runs of 1 to 4 hands, sides alternating, a tie now and then: the Big road has `columns` columns
// (runs longer than the six rows never occur, so one run is one column).
std::vector<demo::Hand> longRoad() {
    std::vector<demo::Hand> hands;
    const int runLengths[] = {1, 3, 2, 4, 1, 2, 2, 3};
    for (int column = 0; column < columns; ++column) {
        demo::Outcome side = column % 2 == 0 ? demo::Outcome::Banker : demo::Outcome::Player;
        for (int i = 0; i < runLengths[column % 8]; ++i) {
            demo::Hand hand;
            hand.outcome = side;
            hands.push_back(hand);
            if ((column + i) % 7 == 3) {
                hand.outcome = demo::Outcome::Tie;
                hands.push_back(hand);
            }
        }
    }
    return hands;
}

struct Fixture {
    std::unique_ptr<demo::Site> site;
    std::unique_ptr<shell::Server> server;
    std::shared_ptr<cdp::Browser> browser;
    cdp::Context tab;
    std::size_t cells = 0;
    reader::RoadReading firstReading; // the watch's first reading of the long road
    std::string error;

    Fixture() {
        site = demo::makeSite(7, std::chrono::hours(24), demo::Clock::now());
        auto hands = longRoad();
        site->tables[0].table.hands = hands;
        cells = static_cast<std::size_t>(std::count_if(hands.begin(), hands.end(), [](const demo::Hand& h) {
            return h.outcome != demo::Outcome::Tie;
        }));
        auto started = shell::startServer("127.0.0.1", 0, demo::siteHandler(*site, [] { return demo::Clock::now(); }));
        if (!started) {
            error = started.error().message;
            return;
        }
        server = std::move(*started);
        std::stop_source never;
        auto program = cdp::findBrowser("");
        if (!program) {
            error = program.error().message;
            return;
        }
        auto launched = cdp::launchBrowser({.program = *program, .headless = true}, never.get_token());
        if (!launched) {
            error = launched.error().message;
            return;
        }
        browser = *launched;
        auto first = cdp::firstTabContext(browser, never.get_token());
        if (!first) {
            error = first.error().message;
            return;
        }
        tab = *first;
        auto loaded = cdp::navigate(tab, "http://127.0.0.1:" + std::to_string(server->port()) + "/table/1");
        if (!loaded) {
            error = loaded.error().message;
            return;
        }
        // The frame draws its board from the page's state after load.
        for (int i = 0; i < 200; ++i) {
            auto reading = reader::readRoad(tab, {});
            if (reading && reading->items->size() == cells) {
                firstReading = *reading;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        error = "the demo road never showed all " + std::to_string(cells) + " cells";
    }

    ~Fixture() {
        if (browser) cdp::killBrowser(*browser);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void reportPercentiles(benchmark::State& state, std::vector<double> samplesMs) {
    if (samplesMs.empty()) return;
    std::sort(samplesMs.begin(), samplesMs.end());
    auto at = [&](double q) { return samplesMs[static_cast<std::size_t>(q * static_cast<double>(samplesMs.size() - 1))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = samplesMs.back();
}

// How a reading is taken: the watch's way when the road has not changed since the last reading (the
// usual second), its way when it has, and the items handed over by value as a list of records.
enum class Way { Unchanged, Changed, ByValue };

const char* wayName(Way way) {
    switch (way) {
    case Way::Unchanged: return "unchanged";
    case Way::Changed: return "changed";
    case Way::ByValue: return "by_value";
    }
    return "";
}

// One reading the given way; the error text, empty when it read the whole road.
std::string readOnce(Fixture& f, Way way) {
    if (way == Way::ByValue) {
        auto items = cdp::evaluateRecords(f.tab, std::string(reader::roadScript));
        if (!items) return items.error().message;
        return items->size() == f.cells ? "" : "the script read a different road";
    }
    auto reading = reader::readRoad(f.tab, way == Way::Unchanged ? f.firstReading : reader::RoadReading{});
    if (!reading) return reading.error().message;
    if (reading->transferred != (way == Way::Changed)) return "the reading did not hand the items over as expected";
    return reading->items->size() == f.cells ? "" : "the script read a different road";
}

// The reading step as the service waits for it: the DevTools round trip and the decoding.
void BM_ReadingStep(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const Way way = static_cast<Way>(state.range(0));
    state.SetLabel(wayName(way));
    std::vector<double> samples;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::string error = readOnce(f, way);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!error.empty()) return state.SkipWithError(error.c_str());
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000);
    }
    state.counters["cells"] = static_cast<double>(f.cells);
    reportPercentiles(state, std::move(samples));
}
BENCHMARK(BM_ReadingStep)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond)->DenseRange(0, 2);

// What one reading costs the game window: the length of each evaluation task on the page's main
// thread, as the browser's own trace records it (script, hand-over of the result and all).
void BM_ReadingMainThread(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const Way way = static_cast<Way>(state.range(0));
    state.SetLabel(wayName(way));

    cdp::Connection& browser = *f.browser->connection;
    std::mutex mutex;
    std::condition_variable complete;
    bool done = false;
    nlohmann::json events = nlohmann::json::array();
    int handler = browser.addEventHandler({""}, [&](const cdp::Event& event) {
        std::lock_guard lock(mutex);
        if (event.method == "Tracing.dataCollected")
            for (auto& e : event.params["value"]) events.push_back(e);
        if (event.method == "Tracing.tracingComplete") {
            done = true;
            complete.notify_all();
        }
    });
    std::stop_source never;
    const nlohmann::json config = {
        {"traceConfig",
         {{"includedCategories", {"blink", "devtools.timeline", "disabled-by-default-devtools.timeline"}}}},
        {"transferMode", "ReportEvents"}};
    std::string error;
    if (auto started = browser.call("Tracing.start", config, "", never.get_token()); !started) {
        error = started.error().message;
    } else {
        for (auto _ : state) {
            // About as often as the watch reads, so the page's caches are as cold as they are then.
            std::this_thread::sleep_for(100ms);
            if (error.empty()) error = readOnce(f, way);
            state.SetIterationTime(0.001);
        }
        if (auto ended = browser.call("Tracing.end", nlohmann::json::object(), "", never.get_token()); !ended)
            error = ended.error().message;
    }
    {
        std::unique_lock lock(mutex);
        if (error.empty() && !complete.wait_for(lock, 30s, [&] { return done; })) error = "the trace never completed";
    }
    browser.removeEventHandler(handler);
    if (!error.empty()) return state.SkipWithError(error.c_str());

    std::set<std::pair<long long, long long>> mainThreads;
    for (const auto& e : events)
        if (e.value("ph", "") == "M" && e.value("name", "") == "thread_name" &&
            e["args"].value("name", "") == "CrRendererMain")
            mainThreads.emplace(e.value("pid", 0LL), e.value("tid", 0LL));
    std::vector<double> samples;
    for (const auto& e : events)
        if (e.value("ph", "") == "X" && e.value("name", "") == "EvaluateScript" &&
            mainThreads.contains({e.value("pid", 0LL), e.value("tid", 0LL)}))
            samples.push_back(e.value("dur", 0.0) / 1000);
    if (samples.size() < static_cast<std::size_t>(state.iterations()))
        return state.SkipWithError("the trace holds fewer evaluations than were run");
    reportPercentiles(state, std::move(samples));
}
BENCHMARK(BM_ReadingMainThread)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond)->DenseRange(0, 2);

// The script alone, timed inside the page: what the game window itself spends each second.
void BM_ScriptInPage(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const std::string timed = "(function () { const t0 = performance.now(); const r = " +
                              std::string(orvane::reader::roadScript) +
                              "; return String(performance.now() - t0) + ':' + r.length; })()";
    std::vector<double> samples;
    for (auto _ : state) {
        auto reply = cdp::evaluateString(f.tab, timed);
        if (!reply) return state.SkipWithError(reply.error().message.c_str());
        double ms = std::stod(reply->substr(0, reply->find(':')));
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    reportPercentiles(state, std::move(samples));
}
BENCHMARK(BM_ScriptInPage)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
