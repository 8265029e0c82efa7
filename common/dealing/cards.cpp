/*
 * Deals punto banco hands from a seeded generator. shuffledShoe builds, shuffles and burns,
 * dealHand takes cards by advancing shoe.next, and dealShoe repeats that until next reaches
 * cutIndex. The shuffle alone uses the Rng, so a seed repeats its shoes as long as the starting
 * card order and the sequence of draws stay unchanged.
 */
#include "dealing/cards.hpp"

#include <cctype>
#include <limits>
#include <utility>

namespace orvane::dealing {

int pointValue(Card card) { return card.rank < 10 ? card.rank : 0; }

// Rank must be 1 to 13 and suit 0 to 3, as they index the strings: rank 10, suit 1 reads ranks[9]
// and suits[1], "TH".
std::string cardCode(Card card) {
    static constexpr const char* ranks = "A23456789TJQK";
    static constexpr const char* suits = "SHDC";
    return {ranks[card.rank - 1], suits[card.suit]};
}

char outcomeLetter(Outcome outcome) {
    switch (outcome) {
    case Outcome::Player:
        return 'P';
    case Outcome::Banker:
        return 'B';
    case Outcome::Tie:
        break;
    }
    return 'T';
}

std::optional<Outcome> outcomeFromLetter(char letter) {
    // The cast matters because toupper is undefined for a negative char.
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'P':
        return Outcome::Player;
    case 'B':
        return Outcome::Banker;
    case 'T':
        return Outcome::Tie;
    default:
        return std::nullopt;
    }
}

bool playerDraws(int playerTotal) { return playerTotal <= 5; }

bool bankerDraws(int bankerTotal, std::optional<int> playerThirdCardPoints) {
    // An empty value means the player stood, which differs from a third card worth 0: on 5 the
    // banker draws in the first case and stands in the second.
    if (!playerThirdCardPoints) return bankerTotal <= 5;
    const int third = *playerThirdCardPoints;
    switch (bankerTotal) {
    case 0:
    case 1:
    case 2:
        return true;
    case 3:
        return third != 8;
    case 4:
        return third >= 2 && third <= 7;
    case 5:
        return third >= 4 && third <= 7;
    case 6:
        return third == 6 || third == 7;
    default:
        return false;
    }
}

std::uint64_t uniformBelow(Rng& rng, std::uint64_t bound) {
    // Rejection instead of a standard distribution: those differ between library vendors.
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The subtracted term is 2^64 mod bound, so the accepted draws split evenly among the
    // remainders. For bound 10 it is 6 and the top six values are redrawn; for bound 8 it is 0 and
    // none are.
    const std::uint64_t limit = max - (max % bound + 1) % bound;
    std::uint64_t draw = rng();
    while (draw > limit) draw = rng();
    return draw % bound;
}

void shuffleCards(std::vector<Card>& cards, std::size_t from, Rng& rng) {
    // Fisher-Yates from the back: position i - 1 swaps with one in [from, i - 1], possibly itself.
    // Cards before from stay put.
    for (std::size_t i = cards.size(); i > from + 1; --i) {
        const std::size_t j = from + static_cast<std::size_t>(uniformBelow(rng, i - from));
        std::swap(cards[i - 1], cards[j]);
    }
}

Shoe shuffledShoe(Rng& rng) {
    Shoe shoe;
    shoe.cards.reserve(decksPerShoe * 52);
    for (int deck = 0; deck < decksPerShoe; ++deck)
        for (int suit = 0; suit < 4; ++suit)
            for (int rank = 1; rank <= 13; ++rank) shoe.cards.push_back(Card{rank, suit});
    shuffleCards(shoe.cards, 0, rng);
    const int turned = pointValue(shoe.cards.front());
    // The turned card counts too: a seven sets next to 8, a king to 11.
    shoe.next = 1 + static_cast<std::size_t>(turned == 0 ? 10 : turned);
    shoe.cutIndex = shoe.cards.size() - cardsBehindCut;
    return shoe;
}

Shoe stackedShoe(std::vector<Card> cards, std::size_t cutIndex) {
    Shoe shoe;
    shoe.cards = std::move(cards);
    shoe.cutIndex = cutIndex;
    return shoe;
}

Result<Hand> dealHand(Shoe& shoe) {
    // Six is the most one hand can take, so the draws below need no check of their own.
    if (shoe.cardsLeft() < 6) return fail("the shoe has only " + std::to_string(shoe.cardsLeft()) + " cards left");
    Hand hand;
    auto draw = [&shoe] { return shoe.cards[shoe.next++]; };
    auto total = [](const std::vector<Card>& cards) {
        int sum = 0;
        for (Card c : cards) sum += pointValue(c);
        return sum % 10;
    };
    hand.player.push_back(draw());
    hand.banker.push_back(draw());
    hand.player.push_back(draw());
    hand.banker.push_back(draw());
    hand.playerTotal = total(hand.player);
    hand.bankerTotal = total(hand.banker);

    const bool natural = hand.playerTotal >= 8 || hand.bankerTotal >= 8;
    if (!natural) {
        std::optional<int> playerThird;
        // The player goes first because the banker's rule depends on the player's third card.
        if (playerDraws(hand.playerTotal)) {
            hand.player.push_back(draw());
            playerThird = pointValue(hand.player.back());
            hand.playerTotal = total(hand.player);
        }
        if (bankerDraws(hand.bankerTotal, playerThird)) {
            hand.banker.push_back(draw());
            hand.bankerTotal = total(hand.banker);
        }
    }
    hand.outcome = hand.playerTotal > hand.bankerTotal   ? Outcome::Player
                   : hand.bankerTotal > hand.playerTotal ? Outcome::Banker
                                                         : Outcome::Tie;
    return hand;
}

std::vector<Hand> dealShoe(Rng& rng) {
    Shoe shoe = shuffledShoe(rng);
    std::vector<Hand> hands;
    // A full shoe always holds far more than six cards before its cut card.
    while (!shoe.cutCardOut()) hands.push_back(*dealHand(shoe));
    return hands;
}

} // namespace orvane::dealing
