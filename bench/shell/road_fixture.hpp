#pragma once

// The road the front's benchmarks serve: 600 records, as a long shoe gives them.

#include "reader/road_store.hpp"

#include <string>

namespace orvane::bench {

inline road::Road sixHundredRecords() {
    road::Road road;
    for (int i = 0; i < 600; ++i)
        road.push_back({std::to_string(i / 3), std::to_string(i % 3), i % 2 ? "P" : "B", i % 2 ? "player" : "banker",
                        "div#bigRoad > svg:nth-child(" + std::to_string(i) + ")",
                        "tag:svg, data-x:" + std::to_string(i / 3) + ", data-y:" + std::to_string(i % 3)});
    return road;
}

} // namespace orvane::bench
