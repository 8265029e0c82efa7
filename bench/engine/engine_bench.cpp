// The prediction computation that holds the road lock: a whole shoe (80 outcomes) and a long road
// (600) from an empty cache, each also with the Gaussian process inverted per scored hand as the
// reference; a new hand on a computed road, kept and recomputed; the cached answer; and each
// strategy's share of a long backfill.
#include "engine/engine.hpp"
#include "engine/pipeline.hpp"
#include "engine/strategies.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "reader/road_store.hpp"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace orvane;
using Method = engine::PrefixEvaluator::GaussianProcessMethod;

road::Road randomRoad(std::size_t outcomes) {
    std::mt19937 rng(20240611);
    road::Road road;
    for (std::size_t i = 0; i < outcomes; ++i) {
        const bool player = rng() % 2 == 0;
        road::SVGData r;
        r.DataX = std::to_string(i / 6);
        r.DataY = std::to_string(i % 6);
        r.Text = player ? "P" : "B";
        r.Type = player ? "player" : "banker";
        r.Selector = "#road > svg > g:nth-child(" + std::to_string(i + 1) + ")";
        r.Element = "<circle class=\"" + r.Type + "\">";
        road.push_back(r);
    }
    return road;
}

http::Request predictRequest() {
    http::Request r;
    r.method = "GET";
    r.path = r.target = "/api/predict";
    r.headers.set("X-API-Key", "bench-key");
    r.remoteAddr = "127.0.0.1:1";
    return r;
}

void prepare(std::size_t outcomes) {
    setConfig(ServiceConfig{"bench-key", "", "", ""});
    engine::installSessionReset();
    road::resetForTests();
    log::Capture quiet;
    road::updateSvgData(randomRoad(outcomes));
}

// One computation from an empty cache and an empty history: every hand from the eleventh is scored.
void computeFromEmptyCache(benchmark::State& state, Method method) {
    prepare(static_cast<std::size_t>(state.range(0)));
    engine::setGaussianProcessMethod(method);
    const auto request = predictRequest();
    log::Capture quiet;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::resetForTests();
        quiet.clear();
        state.ResumeTiming();
        http::MemoryResponseWriter w;
        engine::predictHandler(w, request);
        bytes = w.body.size();
        if (w.statusCode != 200) state.SkipWithError("no answer");
    }
    state.counters["answerBytes"] = static_cast<double>(bytes);
    engine::setGaussianProcessMethod(Method::GrowingFactor);
}

void BM_Compute(benchmark::State& state) {
    computeFromEmptyCache(state, Method::GrowingFactor);
}
void BM_ComputeNaiveInverse(benchmark::State& state) {
    computeFromEmptyCache(state, Method::InversePerPrefix);
}

// A new hand on a road already computed: the road without its last hand is computed untimed, then
// the whole road is timed. "Recomputed" starts each computation from a new evaluator, as the engine
// did before it kept the table's evaluator between computations.
void newHand(benchmark::State& state, bool reuse) {
    prepare(static_cast<std::size_t>(state.range(0)));
    engine::setEvaluatorReuse(reuse);
    const road::Road whole = randomRoad(static_cast<std::size_t>(state.range(0)));
    const road::Road before(whole.begin(), whole.end() - 1);
    const auto request = predictRequest();
    log::Capture quiet;
    for (auto _ : state) {
        state.PauseTiming();
        engine::resetForTests();
        road::updateSvgData(before);
        http::MemoryResponseWriter first;
        engine::predictHandler(first, request);
        road::updateSvgData(whole);
        quiet.clear();
        state.ResumeTiming();
        http::MemoryResponseWriter w;
        engine::predictHandler(w, request);
        if (w.statusCode != 200 || first.statusCode != 200) state.SkipWithError("no answer");
    }
    engine::setEvaluatorReuse(true);
}

void BM_NewHand(benchmark::State& state) {
    newHand(state, true);
}
void BM_NewHandRecomputed(benchmark::State& state) {
    newHand(state, false);
}

void BM_CachedAnswer(benchmark::State& state) {
    prepare(static_cast<std::size_t>(state.range(0)));
    engine::resetForTests();
    const auto request = predictRequest();
    {
        log::Capture quiet;
        http::MemoryResponseWriter w;
        engine::predictHandler(w, request);
    }
    for (auto _ : state) {
        http::MemoryResponseWriter w;
        engine::predictHandler(w, request);
        benchmark::DoNotOptimize(w.body.data());
    }
}

// One strategy over every prefix of a long road, as the backfill runs it.
void BM_StrategyBackfill(benchmark::State& state) {
    const auto& strategy = engine::strategies[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(strategy.key));
    std::vector<double> outcomes;
    for (const auto& r : randomRoad(static_cast<std::size_t>(state.range(1))))
        outcomes.push_back(r.Type == "player" ? 1.0 : 0.0);
    for (auto _ : state) {
        engine::PrefixEvaluator evaluator(outcomes);
        for (std::size_t m = 10; m <= outcomes.size(); ++m)
            benchmark::DoNotOptimize(evaluator.evaluate(strategy, m));
    }
}

BENCHMARK(BM_Compute)->Arg(80)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeNaiveInverse)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeNaiveInverse)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewHand)->Arg(80)->Arg(600)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewHandRecomputed)->Arg(80)->Arg(600)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedAnswer)->Arg(80)->Arg(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrategyBackfill)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {80, 600}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
