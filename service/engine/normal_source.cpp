#include "normal_source.hpp"

#include <boost/random/normal_distribution.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace orvane::engine {

namespace {

std::mt19937_64 makeGenerator() {
    // Some standard libraries implement random_device deterministically, so the clock is mixed in
    // as well; either alone would make the weights of two service runs differ.
    std::random_device device;
    auto ticks = static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seed{
        device(), device(), device(), device(), static_cast<unsigned>(ticks), static_cast<unsigned>(ticks >> 32)};
    return std::mt19937_64(seed);
}

std::mutex generatorMu;

} // namespace

void drawStandardNormals(std::span<double> out) {
    std::lock_guard lock(generatorMu);
    static std::mt19937_64 generator = makeGenerator();
    std::normal_distribution<double> normal(0.0, 1.0);
    for (double& v : out)
        v = normal(generator);
}

SeededNormals seededNormals(std::uint64_t seed) {
    return SeededNormals{std::mt19937_64(seed)};
}

void drawSeededNormals(SeededNormals& source, std::span<double> out) {
    boost::random::normal_distribution<double> normal(0.0, 1.0);
    for (double& v : out)
        v = normal(source.generator);
}

} // namespace orvane::engine
