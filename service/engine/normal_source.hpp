#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <span>

namespace orvane::engine {

// Where the logistic strategy's starting weights come from: a seeded source (SeededNormals below).
using NormalDraws = std::function<void(std::span<double>)>;

// The words std::mt19937_64 gives for a seed, each worked out when it is drawn. The library's engine
// fills and regenerates all 312 words of its state before its first word; a logistic training's
// starting weights take a handful, and a computation seeds a generator per scored hand.
class LazyMt19937_64 {
public:
    using result_type = std::uint64_t;
    explicit LazyMt19937_64(result_type seed);
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }
    result_type operator()();

private:
    static constexpr std::size_t words = 312;
    static constexpr std::size_t shift = 156;
    void seedUpTo(std::size_t end);

    std::array<result_type, words> state_;
    std::size_t seeded_ = 1; // words of the seeded state filled in so far
    std::size_t next_ = 0;   // the word to regenerate and give next
    bool firstRound_ = true; // until every word has been regenerated once
};

// A source of standard normal draws owned by its user: the same seed gives the same draws on every
// platform and standard library (the distribution is Boost's, not the library vendor's). Not shared
// between threads.
struct SeededNormals {
    LazyMt19937_64 generator;
};

SeededNormals seededNormals(std::uint64_t seed);
void drawSeededNormals(SeededNormals& source, std::span<double> out);

} // namespace orvane::engine
