#pragma once

#include "backtest/totals.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace orvane::backtest {

struct RunRequest {
    std::uint64_t seed = 0;
    std::uint64_t firstShoe = 0; // shoe indexes firstShoe..endShoe−1 of the seeded run
    std::uint64_t endShoe = 0;
    unsigned jobs = 1;
    bool keepShoes = false; // keep every shoe's result, in index order, for the details
    // Called now and then on the calling thread with the number of shoes done so far.
    std::function<void(std::uint64_t done)> progress;
};

struct RunResult {
    Totals totals;
    std::vector<ShoeResult> shoes; // when kept
};

// Runs the shoes on `jobs` threads. Each shoe depends only on the seed and its index and the totals
// are whole counts, so the result is the same whatever the number of jobs.
RunResult runShoes(const RunRequest& request);

// Part `part` (0-based) of `parts` equal parts of `shoes` shoes: its first index and the end.
struct ShoeRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};
ShoeRange partOf(std::uint64_t shoes, std::uint64_t part, std::uint64_t parts);

} // namespace orvane::backtest
