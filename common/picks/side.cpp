/*
 * Finds a prediction's winning entry in one scan that holds the best index so far, with a fixed
 * rank of sides to settle equal values.
 */
#include "picks/side.hpp"

namespace orvane::picks {

namespace {

// Higher goes first among equal values.
int precedence(Side side) {
    return side == Side::Player ? 2 : side == Side::Banker ? 1 : 0;
}

} // namespace

std::optional<std::size_t> winningEntry(std::span<const Entry> prediction) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < prediction.size(); ++i) {
        const Entry& entry = prediction[i];
        if (entry.side == Side::Tie) continue;
        // The first entry that is not Tie is held whatever its value, so all zeros still give a
        // winner.
        if (!best) {
            best = i;
            continue;
        }
        const Entry& held = prediction[*best];
        if (entry.value > held.value || (entry.value == held.value && precedence(entry.side) > precedence(held.side)))
            best = i;
    }
    return best;
}

Side pickedSide(double player, double banker) {
    // Neither entry is Tie, so winningEntry has a result to dereference.
    const Entry pair[] = {{Side::Player, player}, {Side::Banker, banker}};
    return pair[*winningEntry(pair)].side;
}

} // namespace orvane::picks
