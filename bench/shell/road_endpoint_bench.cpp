// The road endpoint under load: a 600-record road fetched over loopback by 1, 8 and 64 keep-alive
// connections at once. Reports requests per second and the 99th-percentile latency. The side by side
// with nginx serving the same bytes is road_vs_nginx.py.

#include "road_fixture.hpp"

#include "shell/http_server.hpp"
#include "shell/routes.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "reader/road_store.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using namespace orvane;

namespace {

const std::string key = "BenchKeyBenchKeyBenchKey1";

std::unique_ptr<shell::Server> server;
std::unique_ptr<log::Capture> quiet; // the access lines would otherwise dominate the run

void setUp() {
    static std::once_flag once;
    // Every benchmark thread calls this, and again for each thread count; the first caller does
    // the work while the others wait, so the port is known before anyone connects.
    std::call_once(once, [] {
        quiet = std::make_unique<log::Capture>();
        setConfig(ServiceConfig{key, "s", "", ""});
        road::updateSvgData(bench::sixHundredRecords());
        // Port 0 lets the system pick a free port; clients read it back through port().
        server = std::move(*shell::startServer("127.0.0.1", 0, shell::buildRouteTable(), shell::frontOptions()));
    });
}

void BM_RoadEndpoint(benchmark::State& state) {
    setUp();
    quiet->clear();
    asio::io_context io;
    // Each thread opens its own connection before the timed loop, so connecting is not part of any
    // latency.
    beast::tcp_stream stream(io);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->port()));
    // 11 means HTTP/1.1, where connections persist by default, so one stream carries all
    // iterations.
    bhttp::request<bhttp::empty_body> req{bhttp::verb::get, "/api/svgdata", 11};
    req.set(bhttp::field::host, "127.0.0.1");
    req.set("X-API-Key", key);
    // Kept across iterations because a read may leave bytes past the current response in it.
    beast::flat_buffer buffer;
    std::vector<double> latencies;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bhttp::write(stream, req);
        bhttp::response<bhttp::string_body> res;
        bhttp::read(stream, buffer, res);
        latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        bytes += res.body().size();
        if (res.result_int() != 200) state.SkipWithError("unexpected status");
    }
    std::sort(latencies.begin(), latencies.end());
    // With 600 sorted samples the index is 594, leaving five slower ones; no samples give 0.
    double p99 = latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    // Counters are summed over threads, so this divides by their number: the mean of per-thread
    // percentiles, not the percentile of pooled samples.
    state.counters["p99_us"] = benchmark::Counter(p99, benchmark::Counter::kAvgThreads);
    state.counters["requests"] = benchmark::Counter(static_cast<double>(latencies.size()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

} // namespace

// Threads mostly block on the socket, so rates are taken over wall time rather than processor
// time.
BENCHMARK(BM_RoadEndpoint)->Threads(1)->Threads(8)->Threads(64)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
