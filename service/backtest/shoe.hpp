#pragma once

#include "dealing/cards.hpp"
#include "engine/normal_source.hpp"
#include "engine/records.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One shoe of a backtest: dealt by the exact rules, its Player and Banker hands walked forward by
// the engine as the service scores a road, each scored hand tallied for every record.
namespace orvane::backtest {

// The records a backtest reports, in report order: the six strategies in the engine's table order,
// the overall pick, then the two baselines.
inline constexpr std::size_t strategyCount = 6;
inline constexpr std::size_t overallRecord = 6;
inline constexpr std::size_t alwaysBankerRecord = 7;
inline constexpr std::size_t alwaysPlayerRecord = 8;
inline constexpr std::size_t recordCount = 9;

// The record's key in JSON and CSV: the strategy's key, "overall", "alwaysBanker", "alwaysPlayer".
std::string_view recordName(std::size_t record);
// The record's name where people read it (the table, the chart), as the dashboard names it.
std::string_view recordDisplayName(std::size_t record);

// Scored hands of one record. A hit on a Banker pick pays 0.95, on a Player pick 1; a miss loses 1.
struct Tally {
    std::uint64_t predictions = 0;
    std::uint64_t hits = 0;
    std::uint64_t bankerHits = 0;
    std::uint64_t playerPicks = 0; // where the record and always-Banker part
};

struct ShoeResult {
    std::string outcomes; // every hand as dealt: "P", "B" or "T"
    std::uint64_t player = 0; // Player and Banker hands, the road's hands
    std::uint64_t banker = 0;
    std::uint64_t ties = 0;
    std::array<Tally, recordCount> records;
};

// The randomness of shoe `index` in the run seeded `seed` comes from this alone (the logistic
// strategy seeds itself from the hands), so any part of a run can be computed anywhere, in any
// order, and give the same shoe.
dealing::Rng shoeDealing(std::uint64_t seed, std::uint64_t index);

// The outcome letters of a shoe as dealt.
std::string dealShoeOutcomes(std::uint64_t seed, std::uint64_t index);

// Tallies the engine's scored history of one road: every record per strategy, and for each turn on
// which the dashboard's card shows a side, the overall pick and the baselines. `history` is in turn
// order, as the engine appends it.
void tallyHistory(const std::vector<engine::PredictionHistory>& history, std::array<Tally, recordCount>& records);

// Deals shoe `index` and runs the engine's walk-forward over its Player and Banker hands.
ShoeResult runShoe(std::uint64_t seed, std::uint64_t index);

} // namespace orvane::backtest
