// What the archive costs: handing a scored turn over from the reading loop, and answering /api/stats
// and the past shoes over a thousand archived shoes.
#include "archive/archive.hpp"
#include "archive/schema.hpp"
#include "archive/shoes.hpp"
#include "archive/stats.hpp"
#include "archive/store.hpp"
#include "archive/testdata/old_archive.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "engine/strategies.hpp"
#include "shell/archive_routes.hpp"
#include "shell/http_server.hpp"
#include "shell/routes.hpp"
#include "shell/test_client.hpp"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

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
    archive::recordRoad(archive::TableKey{}, letters, true, "http://127.0.0.1:8090/table/1");
    std::int64_t turn = 10;
    for (auto _ : state) {
        ++turn;
        letters += letterOf(turn);
        archive::recordRoad(archive::TableKey{}, letters, false, "http://127.0.0.1:8090/table/1");
        archive::recordScoredTurn(0, scoredTurn(turn));
    }
    archive::closeArchive();
}
BENCHMARK(BM_RecordScoredTurn)->Unit(benchmark::kMicrosecond);

// An archive of `shoes` shoes of 70 hands each (60 scored turns of six strategies and the overall
// pick), made for one benchmark.
bool fillStatsArchive(const std::filesystem::path& file, std::int64_t shoes) {
    auto db = archive::openArchiveFile(file, std::chrono::system_clock::now());
    auto writer = db ? archive::ShoeWriter::prepare(*db) : Result<archive::ShoeWriter>(fail("no archive"));
    if (!writer || !db->exec("BEGIN")) return false;
    for (std::int64_t s = 0; s < shoes; ++s) {
        std::string letters;
        for (std::int64_t h = 1; h <= handsPerShoe; ++h)
            letters += letterOf(h + s);
        auto shoe = writer->insertShoe(letters, "http://127.0.0.1:8090/table/1", std::chrono::system_clock::now());
        for (std::int64_t turn = 11; shoe && turn <= handsPerShoe; ++turn)
            (void)writer->addTurn(*shoe, scoredTurn(turn));
    }
    return db->exec("COMMIT").has_value();
}

// /api/stats, key check and encoding included, over `shoes` archived shoes.
void BM_StatsOverArchivedShoes(benchmark::State& state) {
    log::Capture quiet;
    const auto file = benchFolder("stats") / "orvane.db";
    if (!fillStatsArchive(file, state.range(0))) {
        state.SkipWithError("cannot fill the archive");
        return;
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

// One table's view over the same archive: its shoes, its place among the tables (its share of the
// verdicts' budget), and the seven verdicts.
void BM_TableStatsOverArchivedShoes(benchmark::State& state) {
    log::Capture quiet;
    const auto file = benchFolder("table-stats") / "orvane.db";
    if (!fillStatsArchive(file, state.range(0))) {
        state.SkipWithError("cannot fill the archive");
        return;
    }
    archive::openArchive(file);
    const archive::StatsScope scope{.table = std::string("http://127.0.0.1:8090/table/1"), .tableKey = 1};
    for (auto _ : state) {
        auto stats = archive::readStatistics(scope);
        if (!stats) state.SkipWithError(stats.error().message.c_str());
        else benchmark::DoNotOptimize(archive::encodeStatistics(*stats));
    }
    archive::closeArchive();
}
BENCHMARK(BM_TableStatsOverArchivedShoes)->Arg(1000)->Unit(benchmark::kMillisecond);

// The answers of the past-shoes list and of one shoe over real HTTP, key check and encoding included,
// with a thousand shoes archived: the list's first page (argument 0), or shoe 500 (argument 1).
void BM_PastShoesOverArchivedShoes(benchmark::State& state) {
    log::Capture quiet;
    const auto file = benchFolder("shoes") / "orvane.db";
    if (!fillStatsArchive(file, 1000)) {
        state.SkipWithError("cannot fill the archive");
        return;
    }
    setConfig(ServiceConfig{"bench-key", "s", "", "", ""});
    archive::openArchive(file);
    auto server = shell::startServer("127.0.0.1", 0, shell::buildRouteTable());
    if (!server) {
        state.SkipWithError("cannot listen");
        return;
    }
    const std::string target = state.range(0) == 0 ? "/api/shoes" : "/api/shoes/500";
    for (auto _ : state) {
        auto reply = test::httpRequest((*server)->port(), "GET", target, {{"X-API-Key", "bench-key"}});
        if (reply.status != 200) state.SkipWithError(reply.body.c_str());
        benchmark::DoNotOptimize(reply.body);
    }
    (*server)->stop();
    archive::closeArchive();
}
BENCHMARK(BM_PastShoesOverArchivedShoes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Opening an archive left by an earlier schema version (1 or 2, the argument) with a thousand shoes: the
// migration the service runs before it listens.
void BM_MigrateAThousandShoes(benchmark::State& state) {
    log::Capture quiet;
    const auto dir = benchFolder("migrate");
    for (auto _ : state) {
        state.PauseTiming();
        const auto file = dir / "orvane.db";
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(fs::path(file.string() + suffix));
        auto made = state.range(0) == 1 ? archive::old_files::makeVersion1(file, 1000)
                                        : archive::old_files::makeVersion2(file, 1000);
        if (!made) {
            state.SkipWithError(made.error().message.c_str());
            return;
        }
        state.ResumeTiming();
        if (!archive::openArchive(file)) state.SkipWithError("cannot open the archive");
        state.PauseTiming();
        archive::closeArchive();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MigrateAThousandShoes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening a current archive of a thousand shoes, whose every page the open check reads (argument 0),
// and that check alone (argument 1). The file is in the page cache after the first round.
void BM_OpenAThousandShoes(benchmark::State& state) {
    log::Capture quiet;
    const auto file = benchFolder("open") / "orvane.db";
    if (!fillStatsArchive(file, 1000)) {
        state.SkipWithError("cannot fill the archive");
        return;
    }
    for (auto _ : state) {
        if (state.range(0) == 1) {
            auto check = archive::checkIntegrity(file);
            if (!check || *check != "ok") state.SkipWithError("the check failed");
            continue;
        }
        if (!archive::openArchive(file)) state.SkipWithError("cannot open the archive");
        state.PauseTiming();
        archive::closeArchive();
        state.ResumeTiming();
    }
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}
BENCHMARK(BM_OpenAThousandShoes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

std::size_t readAndDiscard(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::size_t total = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buffer[64 * 1024];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

// An archive of 10,000 shoes (about 200 MB), made once per run.
fs::path largeArchive() {
    static const fs::path file = [] {
        const auto path = benchFolder("large") / "orvane.db";
        auto db = archive::openArchiveFile(path, std::chrono::system_clock::now());
        auto writer = db ? archive::ShoeWriter::prepare(*db) : Result<archive::ShoeWriter>(fail("no archive"));
        if (!writer || !db->exec("BEGIN")) return fs::path();
        for (std::int64_t s = 0; s < 10'000; ++s) {
            std::string letters;
            for (std::int64_t h = 1; h <= handsPerShoe; ++h)
                letters += letterOf(h + s);
            auto shoe = writer->insertShoe(letters, "http://127.0.0.1:8090/table/" + std::to_string(s % 20),
                                           std::chrono::system_clock::now());
            for (std::int64_t turn = 11; shoe && turn <= handsPerShoe; ++turn)
                (void)writer->addTurn(*shoe, scoredTurn(turn));
        }
        (void)db->exec("COMMIT");
        return path;
    }();
    return file;
}

// The whole export of 10,000 shoes over real HTTP, read as fast as the client takes it, while
// /api/stats is asked every 20 ms: the service's RSS above where it began, and the slowest stats reply.
void BM_ExportOfTenThousandShoes(benchmark::State& state) {
    log::Capture quiet;
    const auto file = largeArchive();
    if (file.empty() || !archive::openArchive(file)) {
        state.SkipWithError("cannot open the archive");
        return;
    }
    setConfig(ServiceConfig{"bench-key", "s", "", "", ""});
    auto server = shell::startServer("127.0.0.1", 0, shell::buildRouteTable());
    if (!server) {
        state.SkipWithError("cannot listen");
        return;
    }
    const auto port = (*server)->port();
    double peakRise = 0, slowestStats = 0, bytes = 0;
    for (auto _ : state) {
        const double before = residentMegabytes();
        std::atomic<bool> done{false};
        // The export is read and thrown away, so that this process's RSS is the service's.
        std::thread exporter([&] {
            bytes = static_cast<double>(readAndDiscard(port, "GET /api/export HTTP/1.1\r\nHost: b\r\n"
                                                             "Connection: close\r\nX-API-Key: bench-key\r\n\r\n"));
            done = true;
        });
        while (!done) {
            const auto started = std::chrono::steady_clock::now();
            auto stats = test::httpRequest(port, "GET", "/api/stats", {{"X-API-Key", "bench-key"}});
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            slowestStats = std::max(slowestStats, ms);
            peakRise = std::max(peakRise, residentMegabytes() - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        exporter.join();
    }
    state.counters["export_MB"] = bytes / 1e6;
    state.counters["rss_rise_MB"] = peakRise;
    state.counters["slowest_stats_ms"] = slowestStats;
    (*server)->stop();
    archive::closeArchive();
}
BENCHMARK(BM_ExportOfTenThousandShoes)->Iterations(1)->Unit(benchmark::kSecond);

// From opening the archive to a listening socket, with the 10,000-shoe archive, after a clean stop and
// after an unclean one (its write-ahead log left behind).
void BM_StartToListening(benchmark::State& state) {
    log::Capture quiet;
    const auto file = largeArchive();
    setConfig(ServiceConfig{"bench-key", "s", "", "", ""});
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 1) {
            std::ofstream wal(file.string() + "-wal", std::ios::app);
        }
        state.ResumeTiming();
        archive::openArchive(file);
        auto server = shell::listen("127.0.0.1", 0, shell::buildRouteTable());
        benchmark::DoNotOptimize(server);
        state.PauseTiming();
        archive::closeArchive();
        state.ResumeTiming();
    }
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}
BENCHMARK(BM_StartToListening)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
