#pragma once

#include <cstdint>

namespace orvane::stats {

// The two-sided 95 % point of the standard normal distribution.
inline constexpr double z95 = 1.959963984540054;

struct Interval {
    double low = 0;
    double high = 1;
};

// The Wilson score interval for a share of `hits` in `trials`. Unlike the plain normal interval it
// stays inside [0, 1] and keeps a sensible width near 0 and 1 and for few trials. No trials: [0, 1].
Interval wilsonInterval(std::uint64_t hits, std::uint64_t trials, double z = z95);

} // namespace orvane::stats
