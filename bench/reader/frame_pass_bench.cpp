// What one reading pass over a window costs the reader when the road sits in a frame of another site:
// a table page holding 1, 4 or 8 frames, each from a site of its own (so each runs in a process of its
// own), the scoreboard with a long road in the last one and empty scoreboards in the others. The
// pass's time as the watch waits for it, and the service's processor time in it.
//
// Run: build/bench/frame_pass_bench (starts a Chromium without a window and the demo site on
// 127.0.0.2 to 127.0.0.9; run it where those addresses are free, e.g. in a network namespace).

#include "reader/browser.hpp"
#include "reader/window_reading.hpp"
#include "shell/http_server.hpp"
#include "web/site.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <thread>

namespace {

using namespace orvane;
using namespace std::chrono_literals;

constexpr int maxFrames = 8;

double processCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Fixture {
    std::unique_ptr<demo::Site> site;
    std::vector<std::unique_ptr<shell::Server>> gameServers; // one site per frame
    std::unique_ptr<shell::Server> tableServer;
    std::shared_ptr<cdp::Browser> browser;
    cdp::Context tab;
    std::size_t cells = 0;
    std::string error;

    Fixture() {
        site = demo::makeSite(7, std::chrono::hours(24), demo::Clock::now());
        // Table 1: 120 hands, sides alternating in runs of one to four; the other tables stay empty.
        for (int column = 0; cells < 120; ++column)
            for (int i = 0; i <= column % 4; ++i, ++cells) {
                demo::Hand hand;
                hand.outcome = column % 2 == 0 ? demo::Outcome::Banker : demo::Outcome::Player;
                site->tables[0].table.hands.push_back(hand);
            }
        for (int i = 0; i < maxFrames; ++i) {
            auto started = shell::startServer("127.0.0." + std::to_string(2 + i), 0,
                                              demo::siteHandler(*site, [] { return demo::Clock::now(); }));
            if (!started) {
                error = started.error().message;
                return;
            }
            gameServers.push_back(std::move(*started));
        }
        auto table = shell::startServer("127.0.0.1", 0, [this](http::ResponseWriter& w, const http::Request& r) {
            const int frames = std::clamp(std::atoi(r.path.substr(r.path.rfind('/') + 1).c_str()), 1, maxFrames);
            std::string page = "<!doctype html><html><body><p>table</p>";
            for (int i = 0; i < frames; ++i)
                page += "<iframe src=\"http://127.0.0." + std::to_string(2 + i) + ":" +
                        std::to_string(gameServers[static_cast<std::size_t>(i)]->port()) + "/table/" +
                        (i == frames - 1 ? "1" : "2") + "/road?skin=main\"></iframe>";
            page += "</body></html>";
            w.header().set("Content-Type", "text/html; charset=utf-8");
            w.writeHeader(200);
            (void)w.write(page);
        });
        if (!table) {
            error = table.error().message;
            return;
        }
        tableServer = std::move(*table);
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
    }

    ~Fixture() {
        if (browser) cdp::killBrowser(*browser);
    }

    // Shows the table with the number of frames and reads it until the whole road comes from its
    // last frame; the reader's state then is that of a watch in its steady second.
    std::string show(int frames, reader::WindowReader& reader) {
        auto loaded = cdp::navigate(tab, "http://127.0.0.1:" + std::to_string(tableServer->port()) + "/frames/" +
                                             std::to_string(frames));
        if (!loaded) return loaded.error().message;
        for (int i = 0; i < 200; ++i) {
            auto road = reader::readWindowRoad(tab, reader);
            if (road && road->reading.items->size() == cells && !road->source.frameId.empty()) return "";
            std::this_thread::sleep_for(50ms);
        }
        return "the road never came from the last frame";
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_WindowPass(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const int frames = static_cast<int>(state.range(0));
    reader::WindowReader reader;
    if (auto shown = f.show(frames, reader); !shown.empty()) return state.SkipWithError(shown.c_str());
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        const double cpu0 = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        auto road = reader::readWindowRoad(f.tab, reader);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        cpu.push_back(processCpuMs() - cpu0);
        if (!road || road->reading.items->size() != f.cells) return state.SkipWithError("a pass lost the road");
        state.SetIterationTime(took.count());
        wall.push_back(took.count() * 1000);
        // About as often as the watch reads.
        std::this_thread::sleep_for(100ms);
    }
    reader::endWindowReader(f.tab, reader);
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    auto at = [](const std::vector<double>& v, double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
    state.counters["median_ms"] = at(wall, 0.5);
    state.counters["p95_ms"] = at(wall, 0.95);
    state.counters["max_ms"] = wall.back();
    state.counters["cpu_median_ms"] = at(cpu, 0.5);
    state.counters["cpu_p95_ms"] = at(cpu, 0.95);
}
BENCHMARK(BM_WindowPass)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(4)->Arg(8);

} // namespace

BENCHMARK_MAIN();
