#pragma once

#include "backtest/shoe.hpp"

#include "stats/fairness.hpp"
#include "stats/paired.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace orvane::backtest {

// Whole counts of any number of shoes. Adding is exact and order-free, so a run split across
// threads or machines adds up to the same totals.
struct Totals {
    std::uint64_t shoes = 0;
    std::uint64_t hands = 0; // Player and Banker hands (the road's hands); ties are counted apart
    std::uint64_t player = 0;
    std::uint64_t banker = 0;
    std::uint64_t ties = 0;
    std::array<Tally, recordCount> records;
    stats::DealtCounts dealt; // what the fairness check reads of every shoe
};

void add(Totals& totals, const ShoeResult& shoe);
void add(Totals& totals, const Totals& more);

// A record's figures, all computed from its counts alone.
struct Figures {
    std::string_view name;
    std::uint64_t predictions = 0;
    std::uint64_t hits = 0;
    double hitRate = 0;
    double low = 0; // 95 % Wilson interval of the hit rate
    double high = 1;
    double perUnit = 0; // mean result per unit staked on every scored hand
    std::string_view displayName;
    stats::VersusBanker versusBanker; // beside always-Banker on the same turns
};

// Every record's figures. The six strategies and the overall pick are judged against always-Banker
// as one family, as the service judges its view of all tables.
std::array<Figures, recordCount> figuresOf(const Totals& totals);

// The fairness check on every dealt shoe of the run, as the service's view of all tables reads it.
stats::Fairness fairnessOf(const Totals& totals);

// Adds one run's counts for the fairness check to another's.
void add(stats::DealtCounts& counts, const stats::DealtCounts& more);

} // namespace orvane::backtest
