// How long one capture's analysis takes (decoding the PNG, the colour masks, the marks, the grid and
// the Big road's rules), on the kept captures of the reader's tests: from a 640x110 band of small
// cells to a 1400x260 band of large ones, and a capture with a bead plate beside the road. The
// reader analyses a capture only when its bytes changed, at most 4 times a second.
//
// Run: build/bench/pixel_road_bench

#include "reader/pixel_road.hpp"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace orvane::reader;

std::string capture(const char* name) {
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/service/reader/testdata/pixels/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void analyse(benchmark::State& state, const char* name) {
    const std::string png = capture(name);
    std::size_t hands = 0;
    for (auto _ : state) {
        auto image = decodePng(png);
        if (!image) {
            state.SkipWithError(image.error().message.c_str());
            return;
        }
        auto road = findPixelRoad(*image);
        hands = road ? road->marks.size() : 0;
        benchmark::DoNotOptimize(road);
    }
    state.counters["hands"] = static_cast<double>(hands);
}

BENCHMARK_CAPTURE(analyse, rings_14, "rings_14_grid.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analyse, rings_20_jpeg, "rings_20_jpeg.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analyse, discs_28_dark, "discs_28_dark.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analyse, rings_40, "rings_40_grid.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analyse, bead_beside_road, "bead_beside_road_24.png")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
