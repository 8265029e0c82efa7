// How long the watch's reading step takes on a demo table whose Big road has 100 columns: the whole
// DevTools round trip (what the service waits for) and the script's own time inside the page.
//
// Run: build/bin/road_script_bench (starts a Chromium without a window and the demo site on loopback).

#include "reader/browser.hpp"
#include "reader/road_script.hpp"
#include "shell/http_server.hpp"
#include "web/site.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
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
            auto items = cdp::evaluateRecords(tab, std::string(orvane::reader::roadScript));
            if (items && items->size() == cells) return;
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

// The reading step as the watch runs it: Runtime.evaluate by value and the decoding into records.
void BM_ReadingStep(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const std::string script(orvane::reader::roadScript);
    std::vector<double> samples;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto items = cdp::evaluateRecords(f.tab, script);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!items || items->size() != f.cells) return state.SkipWithError("the script read a different road");
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000);
    }
    state.counters["cells"] = static_cast<double>(f.cells);
    reportPercentiles(state, std::move(samples));
}
BENCHMARK(BM_ReadingStep)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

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
