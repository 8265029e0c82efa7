// What the archive costs: handing a scored turn over from the reading loop, and answering /api/stats
// over a thousand archived shoes.
#include "archive/archive.hpp"
#include "archive/schema.hpp"
#include "archive/store.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "engine/strategies.hpp"
#include "shell/archive_routes.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace orvane;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t handsPerShoe = 70;

fs::path benchFolder(const char* name) {
    fs::path dir = fs::temp_directory_path() / ("orvane-bench-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

char letterOf(std::int64_t hand) {
    return (hand * 7 % 5) < 2 ? 'P' : 'B';
}

archive::ScoredTurn scoredTurn(std::int64_t turn) {
    const std::string actual = letterOf(turn) == 'P' ? "Player" : "Banker";
    archive::ScoredTurn scored{turn, actual, {}};
    for (std::size_t s = 0; s < engine::strategies.size(); ++s) {
        const double p = 0.2 + 0.1 * static_cast<double>((turn + static_cast<std::int64_t>(s)) % 6);
        const std::string side = p < 0.5 ? "Banker" : "Player";
        scored.predictions.push_back({std::string(engine::strategies[s].displayName), p, side, side == actual});
    }
    return scored;
}

// The reading loop's share of archiving a scored turn: the hand-over under the road lock, while the
// archive's writer thread writes to a real file beside it.
void BM_RecordScoredTurn(benchmark::State& state) {
    log::Capture quiet;
    const auto file = benchFolder("record") / "orvane.db";
    if (!archive::openArchive(file)) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    std::string letters(10, 'B');
    archive::recordRoad(letters, true, "http://127.0.0.1:8090/table/1");
    std::int64_t turn = 10;
    for (auto _ : state) {
        ++turn;
        letters += letterOf(turn);
        archive::recordRoad(letters, false, "http://127.0.0.1:8090/table/1");
        archive::recordScoredTurn(scoredTurn(turn));
    }
    archive::closeArchive();
}
BENCHMARK(BM_RecordScoredTurn)->Unit(benchmark::kMicrosecond);

// /api/stats, key check and encoding included, over `shoes` archived shoes of 70 hands each (60 scored
// turns of six strategies and the overall pick).
void BM_StatsOverArchivedShoes(benchmark::State& state) {
    log::Capture quiet;
    const auto file = benchFolder("stats") / "orvane.db";
    {
        auto db = archive::openArchiveFile(file, std::chrono::system_clock::now());
        auto writer = db ? archive::ShoeWriter::prepare(*db) : Result<archive::ShoeWriter>(fail("no archive"));
        if (!writer || !db->exec("BEGIN")) {
            state.SkipWithError("cannot fill the archive");
            return;
        }
        for (std::int64_t s = 0; s < state.range(0); ++s) {
            std::string letters;
            for (std::int64_t h = 1; h <= handsPerShoe; ++h)
                letters += letterOf(h + s);
            auto shoe = writer->openShoe(letters + std::to_string(s), "http://127.0.0.1:8090/table/1",
                                         std::chrono::system_clock::now());
            for (std::int64_t turn = 11; shoe && turn <= handsPerShoe; ++turn)
                (void)writer->addTurn(*shoe, scoredTurn(turn));
        }
        (void)db->exec("COMMIT");
    }
    setConfig(ServiceConfig{"bench-key", "s", "", "", ""});
    archive::openArchive(file);
    http::Request request;
    request.method = "GET";
    request.target = request.path = "/api/stats";
    request.headers.set("X-API-Key", "bench-key");
    for (auto _ : state) {
        http::MemoryResponseWriter w;
        shell::statsHandler(w, request);
        if (w.statusCode != 200) state.SkipWithError(w.body.c_str());
        benchmark::DoNotOptimize(w.body);
    }
    archive::closeArchive();
}
BENCHMARK(BM_StatsOverArchivedShoes)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
