#pragma once

// A road as the service's reader stores it, for tests that run the real service in their process.
#include "reader/road_store.hpp"

#include <string>

namespace tivra::testing {

// One record per letter ("P" or "B"), placed as the Big road places runs that fit their column.
inline orvane::road::Road serviceRoad(const std::string& letters) {
    orvane::road::Road road;
    int column = -1, row = 0;
    char previous = 0;
    for (char c : letters) {
        if (c != previous) ++column, row = 0;
        else ++row;
        previous = c;
        road.push_back({std::to_string(column), std::to_string(row), std::string(1, c), c == 'P' ? "Player" : "Banker",
                        "#road > g", "<circle>"});
    }
    return road;
}

} // namespace tivra::testing
