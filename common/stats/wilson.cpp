#include "stats/wilson.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::stats {

Interval wilsonInterval(std::uint64_t hits, std::uint64_t trials, double z) {
    if (trials == 0) return {0, 1};
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(hits) / n;
    const double z2 = z * z;
    const double scale = 1 / (1 + z2 / n);
    const double centre = scale * (p + z2 / (2 * n));
    const double half = scale * z * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    // At a share of 0 or 1 the bound on that side is exactly 0 or 1; rounding would miss it by a hair.
    return {hits == 0 ? 0.0 : std::max(0.0, centre - half), hits == trials ? 1.0 : std::min(1.0, centre + half)};
}

} // namespace orvane::stats
