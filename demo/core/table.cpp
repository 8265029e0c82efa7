#include "table.hpp"

namespace orvane::demo {
namespace {

// Deals the queued outcome with real cards from this shoe: when the cards as they lie give another
// result, the undealt part of the shoe is reshuffled and tried again. A shoe whose remaining cards
// cannot make the outcome (a tie among the last few cards, say) gives way to a fresh shoe.
Hand dealForced(Table& table, Outcome wanted) {
    constexpr int triesPerShoe = 2000;
    for (;;) {
        for (int attempt = 0; attempt < triesPerShoe; ++attempt) {
            Shoe trial = table.shoe;
            auto hand = dealHand(trial);
            if (hand && hand->outcome == wanted) {
                table.shoe = std::move(trial);
                return *hand;
            }
            shuffleCards(table.shoe.cards, table.shoe.next, table.rng);
        }
        startNewShoe(table);
    }
}

} // namespace

Table makeTable(std::uint64_t seed) {
    Table table{Rng(seed), {}, 0, {}, {}};
    startNewShoe(table);
    return table;
}

void startNewShoe(Table& table) {
    table.shoe = shuffledShoe(table.rng);
    ++table.shoeNumber;
    table.hands.clear();
}

const Hand& dealNext(Table& table) {
    if (table.shoe.cutCardOut()) startNewShoe(table);
    Hand hand;
    if (!table.forced.empty()) {
        hand = dealForced(table, table.forced.front());
        table.forced.pop_front();
    } else {
        auto dealt = dealHand(table.shoe);
        if (!dealt) { // only a hand-stacked shoe can run this short
            startNewShoe(table);
            dealt = dealHand(table.shoe);
        }
        hand = std::move(*dealt);
    }
    table.hands.push_back(std::move(hand));
    return table.hands.back();
}

Step advance(Table& table) {
    if (table.shoe.cutCardOut()) {
        startNewShoe(table);
        return Step::NewShoe;
    }
    dealNext(table);
    return Step::Dealt;
}

std::string outcomeLetters(const std::vector<Hand>& hands) {
    std::string letters;
    for (const Hand& h : hands) letters += outcomeLetter(h.outcome);
    return letters;
}

} // namespace orvane::demo
