#pragma once

#include <string_view>

// What counts as a hand: the one rule by which the service scores and archives a road and the
// dashboard draws and counts it.
namespace orvane::roads {

enum class RecordOutcome { Player, Banker, Tie, None };

// The outcome of a road record from its two texts. Its type decides first: lower-cased, containing
// "player" gives Player, else containing "banker" gives Banker, and "tie" alone gives Tie. A type that
// names none of them leaves it to the text: "P", "Player" or "플레이어", "B", "Banker" or "뱅커", "T",
// "Tie" or "타이", in any letter case. Anything else is no outcome (an unreadable circle). Only Player
// and Banker are hands; a tie takes no place of its own.
RecordOutcome recordOutcome(std::string_view text, std::string_view type);

} // namespace orvane::roads
