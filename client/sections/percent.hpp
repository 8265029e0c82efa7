#pragma once

#include <cmath>
#include <cstdint>

namespace tivra {

// Share of count in total as a whole percentage, halves rounded up; integer arithmetic so that 1 of 8
// gives exactly 13 and never 12 through a 12.4999... quotient. An empty total gives 0.
inline int countPercent(std::int64_t count, std::int64_t total)
{
    if (total <= 0)
        return 0;
    return static_cast<int>((200 * count + total) / (2 * total));
}

// A real in [0, 1] (or a little beyond) as a whole percentage, halves rounded up. The small allowance
// absorbs the binary error of sums such as 2.1 / 6 that are meant to land exactly on a half.
inline int fractionPercent(double fraction)
{
    if (!std::isfinite(fraction))
        return 0;
    return static_cast<int>(std::floor(fraction * 100.0 + 0.5 + 1e-9));
}

} // namespace tivra
