#pragma once

// Punto banco dealing: cards, the eight-deck shoe with its cut card, and the drawing rules.

#include "base/error.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orvane::dealing {

inline constexpr int decksPerShoe = 8;
// The cut card sits this many cards before the end of the shoe.
inline constexpr std::size_t cardsBehindCut = 14;

struct Card {
    int rank = 1; // 1 (ace) to 13 (king)
    int suit = 0; // 0 spades, 1 hearts, 2 diamonds, 3 clubs
};

// Baccarat points: aces one, two to nine face value, tens and faces nothing.
int pointValue(Card card);
// Two letters: rank (A, 2-9, T, J, Q, K) and suit (S, H, D, C), e.g. "TH".
std::string cardCode(Card card);

enum class Outcome { Player, Banker, Tie };

char outcomeLetter(Outcome outcome);
// "P", "B" or "T" in either case; nothing for any other letter.
std::optional<Outcome> outcomeFromLetter(char letter);

// Player draws a third card on 0-5 and stands on 6-7 (naturals are settled before either rule).
bool playerDraws(int playerTotal);
// Banker's rule: without a player third card Banker draws on 0-5; with one, on 0-2 always, on 3 unless the
// card is an 8, on 4 against 2-7, on 5 against 4-7, on 6 against 6-7, and never on 7.
bool bankerDraws(int bankerTotal, std::optional<int> playerThirdCardPoints);

struct Hand {
    std::vector<Card> player;
    std::vector<Card> banker;
    int playerTotal = 0;
    int bankerTotal = 0;
    Outcome outcome = Outcome::Tie;
};

struct Shoe {
    std::vector<Card> cards;
    std::size_t next = 0;     // the next card to come out
    std::size_t cutIndex = 0; // the cut card lies just before this card

    std::size_t cardsLeft() const { return cards.size() - next; }
    // Once the cut card has come out the hand in play is finished and the shoe is over.
    bool cutCardOut() const { return next >= cutIndex; }
};

// A random source whose draws are the same on every platform for the same seed, so --seed repeats.
using Rng = std::mt19937_64;
// A uniform integer in [0, bound); bound must be positive.
std::uint64_t uniformBelow(Rng& rng, std::uint64_t bound);
void shuffleCards(std::vector<Card>& cards, std::size_t from, Rng& rng);

// Eight shuffled decks; the first card is turned over and as many cards as its points (ten for tens and
// faces) are burned with it; the cut card goes fourteen cards from the end.
Shoe shuffledShoe(Rng& rng);
// A shoe holding exactly these cards in this order, the cut card before cards[cutIndex].
Shoe stackedShoe(std::vector<Card> cards, std::size_t cutIndex);

// Deals one coup from the shoe: two cards each (player first), then the third-card rules.
// Fails, taking nothing, when fewer than six cards are left.
Result<Hand> dealHand(Shoe& shoe);

// A whole freshly shuffled shoe, hand after hand until the hand that brings out the cut card.
std::vector<Hand> dealShoe(Rng& rng);

} // namespace orvane::dealing
