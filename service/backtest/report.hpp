#pragma once

#include "backtest/totals.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::backtest {

// Seeds stay within the integers that every JSON reader holds exactly.
inline constexpr std::uint64_t maxSeed = (std::uint64_t{1} << 53) - 1;

// Which part of a split run a report holds.
struct PartInfo {
    std::uint64_t index = 0; // 0-based
    std::uint64_t count = 1;
    std::uint64_t runShoes = 0; // shoes in the whole run
};

// What a run or a merge reports.
struct Report {
    std::uint64_t seed = 0;
    Totals totals;
    bool details = false;
    std::vector<ShoeResult> shoes; // with details: every shoe, in index order
    std::optional<PartInfo> part;  // set for a part of a split run
};

} // namespace orvane::backtest
