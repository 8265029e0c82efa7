#pragma once

#include "picks/record_names.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the archive keeps, in its own words.
namespace orvane::archive {

// The names of the two records the archive adds to the strategies' own.
inline constexpr std::string_view overallName = picks::overallRecordName;
inline constexpr std::string_view alwaysBankerName = picks::alwaysBankerRecordName;

// One strategy's scored prediction of a turn, as the prediction answer reports it.
struct ScoredPrediction {
    std::string strategy;
    double player = 0;     // Player probability
    std::string predicted; // "Player" or "Banker"
    bool correct = false;
    std::optional<double> banker{}; // Banker probability as shown, when it is not just 1 − player
};

// Every scored prediction of one hand of a shoe.
struct ScoredTurn {
    std::int64_t turn = 0; // 1-based number of the hand in the shoe
    std::string actual;    // "Player" or "Banker"
    std::vector<ScoredPrediction> predictions;
};

// The overall pick of a turn by the dashboard's rule, as its card showed it; none when the
// card showed no side. `player` holds the Player share of the two sides' averages. Scored against
// the turn's outcome like any strategy.
std::optional<ScoredPrediction> overallPick(const ScoredTurn& turn);

// A hand letter string ("PBBP") from the road's outcomes.
using Outcomes = std::string;

// What one kept turn adds to the records: one (record name, hit) pair per strategy that predicted it,
// then, on a turn where the card showed a side, the overall pick and always-Banker. The writer and the lifetime figures of turns still on
// their way to the file both count through this.
struct TallyEntry {
    std::string strategy;
    bool hit = false;
    bool pickedPlayer = false; // where the record parts from always-Banker
};
std::vector<TallyEntry> turnTallies(const ScoredTurn& turn);

// The table a shoe belongs to: the watched window's URL without its query and fragment, which can
// change from one visit of the same table to the next.
std::string tableOf(std::string_view url);

// A shoe read again after a reset is the archived one when one road's hands begin with the other's.
inline bool sameShoeHands(std::string_view a, std::string_view b) {
    return !a.empty() && !b.empty() && (a.starts_with(b) || b.starts_with(a));
}

} // namespace orvane::archive
