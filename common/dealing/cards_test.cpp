/*
 * Checks the dealing code in three ways: the drawing rules against written-out tables, the shoe's
 * make-up and its repeatability by seed, and the outcome frequencies over thousands of shoes.
 * Stacked shoes give the single-hand tests known cards, while the shoe tests use fixed seeds, so a
 * failure repeats on the next run.
 */
#include "dealing/cards.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

namespace orvane::dealing {
namespace {

// The position in the string plus one is the rank, so 'A' gives 1 and 'K' gives 13; the letter
// must be one of the thirteen. The suit is always 0, since the drawing rules ignore it.
Card rankCard(char c) {
    const std::string ranks = "A23456789TJQK";
    return Card{static_cast<int>(ranks.find(c)) + 1, 0};
}

// Keeps the rank letter of each card code and drops the suit, so hands can be compared with short
// strings such as "5K9".
std::string ranksOf(const std::vector<Card>& cards) {
    std::string s;
    for (Card c : cards) s += cardCode(c)[0];
    return s;
}

TEST(ThirdCardRule, BankerDrawsOrStandsAgainstEachPlayerThirdCard) {
    // Banker's total, then for the player's third card 0 to 9: D draws, S stands.
    const std::array<std::pair<int, std::string>, 8> table = {{
        {0, "DDDDDDDDDD"},
        {1, "DDDDDDDDDD"},
        {2, "DDDDDDDDDD"},
        {3, "DDDDDDDDSD"},
        {4, "SSDDDDDDSS"},
        {5, "SSSSDDDDSS"},
        {6, "SSSSSSDDSS"},
        {7, "SSSSSSSSSS"},
    }};
    // The third card's points index the row string: for total 3, row[8] is the single S. Totals 8
    // and 9 are left out because dealHand settles naturals before it asks this rule.
    for (const auto& [total, row] : table)
        for (int third = 0; third <= 9; ++third)
            EXPECT_EQ(bankerDraws(total, third), row[third] == 'D') << "banker " << total << ", third card " << third;
}

TEST(ThirdCardRule, WithoutAPlayerThirdCardBankerDrawsOnFiveOrLess) {
    for (int total = 0; total <= 7; ++total) EXPECT_EQ(bankerDraws(total, std::nullopt), total <= 5) << total;
}

TEST(ThirdCardRule, PlayerDrawsOnFiveOrLess) {
    for (int total = 0; total <= 7; ++total) EXPECT_EQ(playerDraws(total), total <= 5) << total;
}

// When both sides draw, the fifth card is the player's and the sixth the banker's; when the player
// stands, the fifth goes to the banker.
struct HandCase {
    const char* cards; // ranks in dealing order: player, banker, player, banker, then third cards
    const char* player;
    const char* banker;
    char outcome;
};

TEST(DealHand, FollowsTheDrawingRulesCardByCard) {
    const HandCase cases[] = {
        {"97KK", "9K", "7K", 'P'},      // player natural
        {"58KK", "5K", "8K", 'B'},      // banker natural stops the player drawing on 5
        {"88KK", "8K", "8K", 'T'},      // both naturals
        {"53KK8", "5K8", "3K", 'T'},    // banker 3 stands on a third 8
        {"53KK94", "5K9", "3K4", 'B'},  // banker 3 draws on a third 9
        {"65KK2", "6K", "5K2", 'B'},    // player stands on 6, banker draws on 5
        {"76KK", "7K", "6K", 'P'},      // player stands on 7, banker stands on 6
        {"66KK", "6K", "6K", 'T'},      // both stand
        {"36KK69", "3K6", "6K9", 'P'},  // banker 6 draws on a third 6
        {"36KK5", "3K5", "6K", 'P'},    // banker 6 stands on a third 5
        {"24KKA", "2KA", "4K", 'B'},    // banker 4 stands on a third ace
        {"24KK23", "2K2", "4K3", 'B'},  // banker 4 draws on a third 2
        {"A7KK5", "AK5", "7K", 'B'},    // banker 7 stands
        {"A5KK42", "AK4", "5K2", 'B'},  // banker 5 draws on a third 4
        {"A5KK3", "AK3", "5K", 'B'},    // banker 5 stands on a third 3
        {"A2KK83", "AK8", "2K3", 'P'},  // banker 2 draws on anything
        {"TJQK99", "TQ9", "JK9", 'T'},  // tens and faces count nothing
    };
    // Take "53KK94": the player holds 5 and K, the banker 3 and K. The player draws the 9 for 14,
    // which counts as 4; the banker on 3 draws against a 9 and gets the 4 for 7, so Banker wins.
    for (const HandCase& c : cases) {
        std::vector<Card> cards;
        for (const char* p = c.cards; *p; ++p) cards.push_back(rankCard(*p));
        // The padding lets four-card cases pass dealHand's six-card minimum. A king adds no
        // points, but a wrongly drawn one still shows up in the rank strings.
        for (int i = 0; i < 6; ++i) cards.push_back(rankCard('K'));
        Shoe shoe = stackedShoe(cards, cards.size());
        const auto hand = dealHand(shoe);
        ASSERT_TRUE(hand) << c.cards;
        EXPECT_EQ(ranksOf(hand->player), c.player) << c.cards;
        EXPECT_EQ(ranksOf(hand->banker), c.banker) << c.cards;
        EXPECT_EQ(outcomeLetter(hand->outcome), c.outcome) << c.cards;
        // The shoe has to advance by exactly the cards in the two hands, so none is skipped or
        // dealt twice.
        EXPECT_EQ(shoe.next, hand->player.size() + hand->banker.size()) << c.cards;
    }
}

TEST(DealHand, RefusesAShoeWithFewerThanSixCardsAndTakesNothing) {
    // Five cards would be enough for some hands, but dealHand refuses before it knows how many it
    // needs.
    Shoe shoe = stackedShoe({rankCard('A'), rankCard('2'), rankCard('3'), rankCard('4'), rankCard('5')}, 5);
    const auto hand = dealHand(shoe);
    ASSERT_FALSE(hand);
    EXPECT_EQ(hand.error().message, "the shoe has only 5 cards left");
    EXPECT_EQ(shoe.next, 0u);
}

TEST(Shoe, HoldsEightFullDecksBurnsByTheFirstCardAndCutsFourteenFromTheEnd) {
    // One generator serves all twenty rounds, so the shoes differ and the burn is tried with
    // various turned cards.
    Rng rng(7);
    for (int i = 0; i < 20; ++i) {
        const Shoe shoe = shuffledShoe(rng);
        ASSERT_EQ(shoe.cards.size(), 416u);
        std::map<std::pair<int, int>, int> seen;
        // Burned cards stay in the vector and only next moves past them, so the count still covers
        // all 416.
        for (Card c : shoe.cards) ++seen[{c.rank, c.suit}];
        EXPECT_EQ(seen.size(), 52u);
        for (const auto& [card, n] : seen) EXPECT_EQ(n, 8);
        const int turned = pointValue(shoe.cards.front());
        // The turned card itself plus its points, with ten for a card worth nothing.
        EXPECT_EQ(shoe.next, 1u + (turned == 0 ? 10u : static_cast<std::size_t>(turned)));
        EXPECT_EQ(shoe.cutIndex, 402u);
    }
}

TEST(Shoe, TheSameSeedShufflesTheSameShoe) {
    Rng a(42), b(42), c(43);
    const Shoe first = shuffledShoe(a), again = shuffledShoe(b), other = shuffledShoe(c);
    // Joins the card codes, suits included, so two shoes match only if their whole order does.
    auto codes = [](const Shoe& s) {
        std::string out;
        for (Card card : s.cards) out += cardCode(card);
        return out;
    };
    EXPECT_EQ(codes(first), codes(again));
    EXPECT_NE(codes(first), codes(other));
}

TEST(Dealing, AWholeShoeEndsWithTheHandThatBringsOutTheCutCard) {
    for (std::uint64_t seed : {1u, 2u, 77u}) {
        // Two generators with the same seed: dealShoe uses one, and the loop below replays its
        // shoe by hand with the other.
        Rng dealt(seed), replayed(seed);
        const std::vector<Hand> hands = dealShoe(dealt);
        Shoe shoe = shuffledShoe(replayed);
        for (std::size_t i = 0; i < hands.size(); ++i) {
            // The cut card must still be in before each hand and out after the last, which shows
            // that dealShoe stops neither early nor late.
            ASSERT_FALSE(shoe.cutCardOut()) << "seed " << seed << ", hand " << i;
            const auto hand = dealHand(shoe);
            ASSERT_TRUE(hand);
            EXPECT_EQ(ranksOf(hand->player) + "/" + ranksOf(hand->banker),
                      ranksOf(hands[i].player) + "/" + ranksOf(hands[i].banker));
        }
        EXPECT_TRUE(shoe.cutCardOut()) << seed;
    }
}

TEST(Dealing, ManyShoesGiveTheEightDeckOddsWithinSamplingError) {
    // Exact eight-deck figures for Banker, Player and Tie.
    const double expected[3] = {0.458597, 0.446247, 0.095156};
    std::array<long, 3> counts{};
    long hands = 0;
    Rng rng(20261215);
    for (int s = 0; s < 4000; ++s) {
        for (const Hand& hand : dealShoe(rng)) {
            // The index order Banker, Player, Tie has to match expected above and the letters
            // "BPT" below.
            ++counts[hand.outcome == Outcome::Banker ? 0 : hand.outcome == Outcome::Player ? 1 : 2];
            ++hands;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const double p = expected[i];
        const double observed = static_cast<double>(counts[i]) / static_cast<double>(hands);
        // Standard error of a proportion. Over 320,000 hands, for instance, Banker's would be
        // about 0.00088, so the four-sigma band allows a deviation of about 0.0035.
        const double sigma = std::sqrt(p * (1 - p) / static_cast<double>(hands));
        EXPECT_LT(std::abs(observed - p), 4 * sigma)
            << "outcome " << "BPT"[i] << ": " << observed << " over " << hands << " hands, expected " << p;
    }
}

TEST(Outcome, LettersGoBothWays) {
    for (Outcome o : {Outcome::Player, Outcome::Banker, Outcome::Tie}) {
        EXPECT_EQ(outcomeFromLetter(outcomeLetter(o)), o);
        EXPECT_EQ(outcomeFromLetter(static_cast<char>(std::tolower(outcomeLetter(o)))), o);
    }
    EXPECT_FALSE(outcomeFromLetter('X'));
    EXPECT_FALSE(outcomeFromLetter(' '));
}

} // namespace
} // namespace orvane::dealing
