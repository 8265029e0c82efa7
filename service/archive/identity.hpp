#pragma once

#include "store.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Which archived shoe the road being read belongs to, decided reading by reading.
namespace orvane::archive {

struct ShoeState {
    std::int64_t shoe = 0;     // the shoe being written; 0 before the first reading
    std::int64_t lastTurn = 0; // the highest turn kept for it
    Outcomes hands;            // its hands as kept
    std::string table;         // the table it was read from

    // A road read after a reset that is so far only the beginning of an archived shoe's hands: the
    // same shoe read in part, or a new shoe of the same table whose first hands happen to match.
    // Settled by the next reading that goes past or away from the archived hands; its scored turns
    // wait here until then.
    struct Undecided {
        ArchivedHands candidate;
        Outcomes road;
        std::optional<Outcomes> dealt;
        std::string source;
        std::string table;
        std::chrono::system_clock::time_point started;
        std::vector<ScoredTurn> turns;
    };
    std::optional<Undecided> undecided;
};

// A reading of the road; `reset` when the road store took it for a new shoe. `table` names the table in
// the file (empty: the source without its query and fragment); `dealt` is the road with its ties in the
// order dealt, none when the tie marks were not read.
Result<void> applyRoad(ShoeWriter& writer, ShoeState& state, const Outcomes& road, bool reset,
                       const std::string& source, std::chrono::system_clock::time_point at,
                       const std::string& table = {}, const std::optional<Outcomes>& dealt = std::nullopt);
Result<void> applyTurn(ShoeWriter& writer, ShoeState& state, const ScoredTurn& turn);

} // namespace orvane::archive
