/*
 * Plays whole tables from fixed seeds and checks when shoes change, that seeds repeat, and that
 * queued outcomes come from legal hands. advance spends a step on changing the shoe, while
 * dealNext changes it and deals in one call, so the tests pick between them on purpose. A change
 * of shoe empties table.hands, which limits how many hands a test can compare.
 */
#include "core/table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orvane::demo {
namespace {

TEST(Table, TheCutCardEndsTheShoeAfterTheHandInPlay) {
    for (std::uint64_t seed : {1u, 2u, 3u, 99u}) {
        Table table = makeTable(seed);
        ASSERT_EQ(table.shoeNumber, 1);
        std::size_t hands = 0;
        while (true) {
            // Read before advance, which may replace the shoe and with it the answer.
            const bool beforeCut = !table.shoe.cutCardOut();
            const Step step = advance(table);
            if (step == Step::NewShoe) {
                ASSERT_FALSE(beforeCut) << "a shoe was changed before its cut card came out";
                break;
            }
            ++hands;
            ASSERT_EQ(table.hands.size(), hands);
        }
        // The hand that brought out the cut card was the last: between 9 and 14 cards were left unplayed.
        EXPECT_EQ(table.shoeNumber, 2) << seed;
        EXPECT_TRUE(table.hands.empty()) << seed;
        EXPECT_GT(hands, 60u) << seed;
        EXPECT_LT(hands, 90u) << seed;
        EXPECT_EQ(advance(table), Step::Dealt);
        EXPECT_EQ(table.hands.size(), 1u);
    }
}

TEST(Table, LastCardsOfAShoeStayBehindTheCutCard) {
    Table table = makeTable(5);
    while (!table.shoe.cutCardOut()) dealNext(table);
    // A hand begun with 15 cards left that takes six leaves 9, the lower bound.
    EXPECT_GE(table.shoe.cardsLeft(), 9u);
    EXPECT_LE(table.shoe.cardsLeft(), cardsBehindCut);
    const std::size_t dealtBefore = table.hands.size();
    EXPECT_GT(dealtBefore, 0u);

    // Dealing on demand after the cut card changes the shoe and deals its first hand at once.
    dealNext(table);
    EXPECT_EQ(table.shoeNumber, 2);
    EXPECT_EQ(table.hands.size(), 1u);
}

TEST(Table, TheSameSeedDealsTheSameHands) {
    Table a = makeTable(1234), b = makeTable(1234), c = makeTable(1235);
    // Fifty hands take at most 300 of the 416 cards, so no change of shoe empties the lists before
    // they are compared.
    for (int i = 0; i < 50; ++i) {
        dealNext(a);
        dealNext(b);
        dealNext(c);
    }
    EXPECT_EQ(outcomeLetters(a.hands), outcomeLetters(b.hands));
    EXPECT_NE(outcomeLetters(a.hands), outcomeLetters(c.hands));
}

// Whether the hand's cards, dealt in order from a fresh stack, give exactly this hand.
bool followsTheRules(const Hand& hand) {
    std::vector<Card> order = {hand.player[0], hand.banker[0], hand.player[1], hand.banker[1]};
    if (hand.player.size() == 3) order.push_back(hand.player[2]);
    if (hand.banker.size() == 3) order.push_back(hand.banker[2]);
    // The spare cards let the replay draw a third card that the hand itself lacks; the size
    // comparison then rejects the hand instead of the stack running out.
    for (int i = 0; i < 6; ++i) order.push_back(Card{13, 0});
    Shoe stack = stackedShoe(order, order.size());
    const auto again = dealHand(stack);
    return again && again->player.size() == hand.player.size() && again->banker.size() == hand.banker.size() &&
           again->outcome == hand.outcome && again->playerTotal == hand.playerTotal &&
           again->bankerTotal == hand.bankerTotal;
}

TEST(Table, ForcedOutcomesAreDealtWithRealCardsFromTheShoe) {
    Table table = makeTable(77);
    const std::string wanted = "TTTTTTPPPPPPPPBBBBBBBBBTPBTPB";
    for (char c : wanted) table.forced.push_back(*outcomeFromLetter(c));
    // All of these must fit in one shoe, or the list would be emptied midway: fewer than 30 hands
    // of at most six cards stay under 180 cards.
    for (std::size_t i = 0; i < wanted.size(); ++i) dealNext(table);

    EXPECT_EQ(outcomeLetters(table.hands), wanted);
    EXPECT_TRUE(table.forced.empty());
    for (const Hand& h : table.hands) EXPECT_TRUE(followsTheRules(h));
    // The shoe still holds its eight decks: forcing only reorders the undealt cards.
    std::map<std::pair<int, int>, int> seen;
    // Dealt cards stay in the vector, so this counts the whole shoe, 52 kinds of 8 cards each.
    for (Card c : table.shoe.cards) ++seen[{c.rank, c.suit}];
    EXPECT_EQ(seen.size(), 52u);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& kv) { return kv.second == 8; }));

    // Unforced hands follow again.
    dealNext(table);
    EXPECT_EQ(table.hands.size(), wanted.size() + 1);
}

TEST(Table, AForcedTieAtTheEndOfAShoeIsStillDealt) {
    Table table = makeTable(11);
    while (table.shoe.cardsLeft() > 20) dealNext(table);
    // Between 15 and 20 cards remain, while six ties need at least 24, so the shoe has to change
    // on the way. startNewShoe leaves the queue alone, so the ties still waiting carry over.
    for (int i = 0; i < 6; ++i) table.forced.push_back(Outcome::Tie);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dealNext(table).outcome, Outcome::Tie);
}

TEST(Table, ANewShoeEmptiesTheRoad) {
    Table table = makeTable(3);
    for (int i = 0; i < 10; ++i) dealNext(table);
    startNewShoe(table);
    // Ten hands end far before the cut card, so the explicit call is the only change counted.
    EXPECT_EQ(table.shoeNumber, 2);
    EXPECT_TRUE(table.hands.empty());
    EXPECT_FALSE(table.shoe.cutCardOut());
    EXPECT_EQ(table.shoe.cards.size(), 416u);
}

} // namespace
} // namespace orvane::demo
