// Shoes per second of the backtest: whole shoes (dealing, the engine's walk-forward, the tallies) on
// one thread and on several, and the dealing alone. Compare one shoe's time with engine_bench's
// BM_Compute/80, the service's computation of an 80-outcome road from an empty cache.
#include "backtest/run.hpp"
#include "base/log.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace orvane;

void BM_Shoes(benchmark::State& state) {
    const auto jobs = static_cast<unsigned>(state.range(0));
    constexpr std::uint64_t shoes = 200;
    std::uint64_t first = 0;
    for (auto _ : state) {
        backtest::RunRequest request;
        request.seed = 20261215;
        request.firstShoe = first;
        request.endShoe = first + shoes;
        request.jobs = jobs;
        benchmark::DoNotOptimize(backtest::runShoes(request).totals.hands);
        first += shoes; // fresh shoes every iteration
    }
    state.counters["shoes/s"] =
        benchmark::Counter(static_cast<double>(shoes * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OneShoe(benchmark::State& state) {
    log::Quiet quiet;
    std::uint64_t index = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(backtest::runShoe(20261215, index++).records[0].hits);
}

void BM_DealingOnly(benchmark::State& state) {
    std::uint64_t index = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(backtest::dealShoeOutcomes(20261215, index++).size());
}

// Wall time: the threads are what is measured.
BENCHMARK(BM_Shoes)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneShoe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DealingOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
