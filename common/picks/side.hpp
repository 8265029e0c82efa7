#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// The side one prediction picks, the one rule behind a strategy's card, its scored records, the
// contrarian rule, the overall pick and the backtest's tallies.
namespace orvane::picks {

enum class Side { Player, Banker, Tie, Other };

// One probability of a prediction.
struct Entry {
    Side side = Side::Other;
    double value = 0;
};
using Prediction = std::vector<Entry>;

// The position of the entry the prediction picks: the largest value that is not Tie. Equal values go to
// Player before Banker, and to either before any other side, whatever order the entries come in: an
// even 0.5 picks Player. None when every entry is Tie or there is none.
std::optional<std::size_t> winningEntry(std::span<const Entry> prediction);

// The side of a Player and Banker pair by the same rule: Player or Banker.
Side pickedSide(double player, double banker);

} // namespace orvane::picks
