#pragma once

#include "base/error.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::backtest {

enum class Format { Table, Csv, Json };

struct Options {
    std::uint64_t shoes = 1000;
    std::optional<std::uint64_t> seed; // drawn at random when not given
    unsigned jobs = 0;                 // 0: one per core
    std::optional<Format> format;      // default: table on a terminal, else JSON
    std::optional<std::filesystem::path> out;
    std::optional<std::filesystem::path> svg;
    bool details = false;
    std::optional<std::uint64_t> shardIndex; // with shardCount: --shard K/N
    std::uint64_t shardCount = 1;
    std::vector<std::filesystem::path> merge; // --merge FILE...
    bool help = false;
};

inline constexpr const char* usage =
    "usage: orvane-backtest [--shoes N] [--seed S] [--jobs J] [--format table|csv|json] [--out FILE]\n"
    "                       [--svg FILE] [--details] [--shard K/N]\n"
    "       orvane-backtest --merge FILE... [--format table|csv|json] [--out FILE] [--svg FILE] [--details]\n"
    "  --shoes N      shoes to deal (default 1000)\n"
    "  --seed S       seed of the run, 0 to 9007199254740991 (default: random, printed)\n"
    "  --jobs J       threads (default: one per core); the output does not depend on it\n"
    "  --format F     table, csv or json (default: table on a terminal, else json)\n"
    "  --out FILE     write the report to FILE instead of standard output\n"
    "  --svg FILE     also draw the hit rates with their 95 % intervals as an SVG chart\n"
    "  --details      json only: every shoe's outcomes and each strategy's predictions and hits\n"
    "  --shard K/N    run only part K (0 to N-1) of N equal parts and write its JSON, for --merge\n"
    "  --merge FILE.. combine the parts' JSON files into the whole run's report\n";

// Reads the command line (without the program name); "--shoes 500" and "--shoes=500" both work.
// Fails with a message for a person on an unknown option, a missing or bad value, or options that
// do not go together.
Result<Options> parseOptions(const std::vector<std::string>& args);

} // namespace orvane::backtest
