// How long one capture's analysis takes (decoding the base64 text and the PNG, the colour masks, the marks, the grid and
// the Big road's rules), on the kept captures of the reader's tests: from a 640x110 band of small
// cells to a 1400x260 band of large ones, and a capture with a bead plate beside the road. The
// reader analyses a capture only when its bytes changed, at most 4 times a second.
//
// Run: build/bench/pixel_road_bench

#include "reader/pixel_road.hpp"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace orvane::reader;

// The capture as the browser sends it: base64 text.
std::string captureBase64(const char* name) {
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/service/reader/testdata/pixels/" + name, std::ios::binary);
    const std::string png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string text(4 * ((png.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), reinterpret_cast<const unsigned char*>(png.data()),
                    static_cast<int>(png.size()));
    return text;
}

// As the reader analyses captures of a road's region: the image and the analysis's buffers kept from
// one capture to the next.
void analyse(benchmark::State& state, const char* name) {
    const std::string base64 = captureBase64(name);
    RgbImage image;
    PixelBuffers buffers;
    std::size_t hands = 0;
    for (auto _ : state) {
        if (auto decoded = decodePngBase64(base64, image); !decoded) {
            state.SkipWithError(decoded.error().message.c_str());
            return;
        }
        auto road = findPixelRoad(image, buffers);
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

// A search of a capture whose size differs from the last: everything in fresh memory.
void analyseFresh(benchmark::State& state, const char* name) {
    const std::string base64 = captureBase64(name);
    for (auto _ : state) {
        auto image = decodePngBase64(base64);
        if (!image) {
            state.SkipWithError(image.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(findPixelRoad(*image));
    }
}

BENCHMARK_CAPTURE(analyseFresh, rings_40, "rings_40_grid.png")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
