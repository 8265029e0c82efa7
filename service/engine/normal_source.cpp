#include "normal_source.hpp"

#include <boost/random/normal_distribution.hpp>

#include <algorithm>
#include <cstdint>
#include <random>

namespace orvane::engine {

LazyMt19937_64::LazyMt19937_64(result_type seed) {
    state_[0] = seed;
}

void LazyMt19937_64::seedUpTo(std::size_t end) {
    for (; seeded_ < end; ++seeded_) {
        const result_type previous = state_[seeded_ - 1];
        state_[seeded_] = 6364136223846793005ULL * (previous ^ (previous >> 62)) + seeded_;
    }
}

LazyMt19937_64::result_type LazyMt19937_64::operator()() {
    // Word i is regenerated from words i + 1 and i + 156 of the round before (those ahead of it,
    // not yet regenerated) or of this round (those behind it), exactly as the whole-state pass does.
    const std::size_t i = next_;
    if (firstRound_) seedUpTo(std::min(words, i + shift + 1));
    const result_type upper = ~result_type{0} << 31, lower = ~upper;
    const result_type y = (state_[i] & upper) | (state_[(i + 1) % words] & lower);
    state_[i] = state_[(i + shift) % words] ^ (y >> 1) ^ ((y & 1) ? 0xb5026f5aa96619e9ULL : 0);
    if (++next_ == words) next_ = 0, firstRound_ = false;

    result_type z = state_[i];
    z ^= (z >> 29) & 0x5555555555555555ULL;
    z ^= (z << 17) & 0x71d67fffeda60000ULL;
    z ^= (z << 37) & 0xfff7eee000000000ULL;
    return z ^ (z >> 43);
}

SeededNormals seededNormals(std::uint64_t seed) {
    return SeededNormals{LazyMt19937_64(seed)};
}

void drawSeededNormals(SeededNormals& source, std::span<double> out) {
    boost::random::normal_distribution<double> normal(0.0, 1.0);
    for (double& v : out)
        v = normal(source.generator);
}

} // namespace orvane::engine
