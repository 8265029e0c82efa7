#pragma once

// One baccarat table: the shoe in play, the hands dealt from it, and outcomes queued by the control API.

#include "dealing/cards.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace orvane::demo {

// The table deals by the shared rules and speaks their vocabulary.
using namespace dealing;

struct Table {
    Rng rng;
    Shoe shoe;
    int shoeNumber = 0;
    std::vector<Hand> hands; // the hands of the current shoe, in the order dealt
    std::deque<Outcome> forced;
};

// A table with its first shoe shuffled from the seed. The same seed deals the same hands.
Table makeTable(std::uint64_t seed);

// Replaces the shoe with a freshly shuffled one; the hands of the old shoe are gone.
void startNewShoe(Table& table);

// Deals the next hand now: a new shoe first when the cut card has come out, and the next queued outcome,
// if any, decides which hand is dealt. Returns the hand, which is also the last of table.hands.
const Hand& dealNext(Table& table);

// What the table's own clock does on each tick: after the last hand of a shoe it changes the shoe (the
// road empties and the next tick deals the first hand), otherwise it deals.
enum class Step { Dealt, NewShoe };
Step advance(Table& table);

std::string outcomeLetters(const std::vector<Hand>& hands);

} // namespace orvane::demo
