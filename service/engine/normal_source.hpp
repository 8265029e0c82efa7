#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <span>

namespace orvane::engine {

// Fills `out` with independent standard normal draws from the one generator the process shares.
// The generator is seeded unpredictably on first use; safe to call from any thread.
void drawStandardNormals(std::span<double> out);

// Where the logistic strategy's starting weights come from: drawStandardNormals in the service, a
// seeded source where a run must repeat.
using NormalDraws = std::function<void(std::span<double>)>;

// A source of standard normal draws owned by its user: the same seed gives the same draws on every
// platform and standard library (the distribution is Boost's, not the library vendor's). Not shared
// between threads.
struct SeededNormals {
    std::mt19937_64 generator;
};

SeededNormals seededNormals(std::uint64_t seed);
void drawSeededNormals(SeededNormals& source, std::span<double> out);

} // namespace orvane::engine
