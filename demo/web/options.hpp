#pragma once

#include "base/error.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::demo {

struct Options {
    unsigned short port = 8090;
    std::chrono::milliseconds interval{5000};
    std::uint64_t seed = 0; // drawn at random when --seed is not given
    bool help = false;
};

inline constexpr const char* usage =
    "usage: demo-table [--port N] [--interval SECONDS] [--seed N]\n"
    "  --port N            port on 127.0.0.1 (default 8090; 0 picks a free one)\n"
    "  --interval SECONDS  time between hands, fractions allowed (default 5)\n"
    "  --seed N            shuffle seed, for a repeatable run (default: random)\n";

// Reads the command line (without the program name); both "--port 8090" and "--port=8090" work.
Result<Options> parseOptions(const std::vector<std::string>& args);

} // namespace orvane::demo
