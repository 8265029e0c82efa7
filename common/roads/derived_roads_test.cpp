#include "roads/derived_roads.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvane::roads {
namespace {

// Marks as letters: r for red, b for blue; a preview as one letter per road, "-" where it adds none.
std::string letters(const std::vector<Mark>& marks) {
    std::string s;
    for (Mark m : marks) s += m == Mark::Red ? 'r' : 'b';
    return s;
}

std::string letters(const std::array<std::optional<Mark>, 3>& preview) {
    std::string s;
    for (const auto& m : preview) s += !m ? '-' : *m == Mark::Red ? 'r' : 'b';
    return s;
}

// Every row worked by hand from the rules: the entry at column n, depth m of the Big road (runs of one
// side, ties ignored, a run longer than six rows still one column), for road k: at m = 1 red when
// columns n-1 and n-1-k are equally deep; at m >= 2 blue when m is one more than the depth of column
// n-k; no entry where the column looked back to does not exist.
TEST(DerivedRoads, MarksAndPreviewsWorkedByHand) {
    const struct {
        const char* dealt;
        const char* bigEyeBoy;
        const char* smallRoad;
        const char* cockroachPig;
        const char* afterBanker;
        const char* afterPlayer;
    } cases[] = {
        {"", "", "", "", "---", "---"},
        {"TTT", "", "", "", "---", "---"},
        {"B", "", "", "", "---", "---"},
        // Where each road begins: Big Eye Boy at the second row of the second column, else the top of
        // the third; Small Road one column later; Cockroach Pig one more.
        {"BP", "", "", "", "r--", "b--"},
        {"BPP", "b", "", "", "b--", "r--"},
        {"BPB", "r", "", "", "bb-", "rr-"},
        {"BPBB", "rb", "b", "", "rr-", "bb-"},
        {"BPBP", "rr", "r", "", "rrr", "bbb"},
        {"BPBPP", "rrb", "rb", "b", "bbb", "rrr"},
        {"BPBPB", "rrr", "rr", "r", "bbb", "rrr"},
        // Sides alternating: every new column repeats the one before.
        {"BPBPBPBPBP", "rrrrrrrr", "rrrrrrr", "rrrrrr", "rrr", "bbb"},
        // A road that never changes side has one column and nothing to compare.
        {"BBBBBBBBBB", "", "", "", "---", "---"},
        {"PPPTPPPPTPP", "", "", "", "---", "---"},
        // Runs longer than six rows are one column each, however the Big road draws them.
        {"BBBBBBBBPPB", "rb", "", "", "rr-", "bb-"},
        {"PPPPPPPPBBBBBBBBB", "rrrrrrrb", "", "", "r--", "b--"},
        // Ties take no place.
        {"TBTTPPTB", "bb", "", "", "rb-", "br-"},
        {"BBBPPBBBBPB", "rbrbrbb", "rrbbb", "b", "brr", "rbb"},
    };
    for (const auto& c : cases) {
        const BigRoad road = bigRoad(c.dealt);
        const DerivedRoads derived = derivedRoads(road);
        EXPECT_EQ(letters(derived.marks[0]), c.bigEyeBoy) << c.dealt;
        EXPECT_EQ(letters(derived.marks[1]), c.smallRoad) << c.dealt;
        EXPECT_EQ(letters(derived.marks[2]), c.cockroachPig) << c.dealt;
        EXPECT_EQ(letters(derived.afterBanker), c.afterBanker) << c.dealt;
        EXPECT_EQ(letters(derived.afterPlayer), c.afterPlayer) << c.dealt;
    }
}

// A preview is exactly the entry the road gains when that hand is dealt, and a new hand never changes
// the entries already there.
TEST(DerivedRoads, PreviewIsWhatTheNextHandAdds) {
    std::mt19937 rng(18);
    for (int round = 0; round < 300; ++round) {
        std::string dealt;
        const int hands = static_cast<int>(rng() % 40);
        // Runs of random length, sometimes past the six rows.
        while (static_cast<int>(dealt.size()) < hands) dealt += std::string(1 + rng() % 8, "BPT"[rng() % 3]);
        const BigRoad road = bigRoad(dealt);
        for (Side next : {Side::Banker, Side::Player}) {
            const BigRoad after = bigRoad(dealt + (next == Side::Banker ? "B" : "P"));
            for (DerivedRoad kind : derivedRoadKinds) {
                const auto before = derivedMarks(road.runLengths, kind);
                const auto grown = derivedMarks(after.runLengths, kind);
                ASSERT_GE(grown.size(), before.size()) << dealt;
                ASSERT_LE(grown.size(), before.size() + 1) << dealt;
                EXPECT_TRUE(std::equal(before.begin(), before.end(), grown.begin())) << dealt;
                const std::optional<Mark> added =
                    grown.size() > before.size() ? std::optional<Mark>(grown.back()) : std::nullopt;
                EXPECT_EQ(nextMark(road, next, kind), added) << dealt << " road " << static_cast<int>(kind);
            }
        }
    }
}

TEST(DerivedRoads, EntriesArePlacedLikeTheBigRoad) {
    const auto place = [](const std::vector<Mark>& marks) {
        std::string s;
        for (const DerivedCell& c : placeMarks(marks)) {
            if (!s.empty()) s += ' ';
            s += std::to_string(c.pos.x) + "," + std::to_string(c.pos.y) + (c.mark == Mark::Red ? "r" : "b");
        }
        return s;
    };
    const auto R = Mark::Red, B = Mark::Blue;
    EXPECT_EQ(place({}), "");
    EXPECT_EQ(place({R, B, R, B, R, B, B}), "0,0r 1,0b 2,0r 3,0b 4,0r 5,0b 5,1b");
    // A colour kept past six rows turns right along the bottom row, and the next colour starts in the
    // column after its first.
    EXPECT_EQ(place({R, R, R, R, R, R, R, B}), "0,0r 0,1r 0,2r 0,3r 0,4r 0,5r 1,5r 1,0b");
}

TEST(DerivedRoads, NamesOnTheWire) {
    EXPECT_EQ(derivedRoadKey(DerivedRoad::BigEyeBoy), "bigEyeBoy");
    EXPECT_EQ(derivedRoadKey(DerivedRoad::SmallRoad), "smallRoad");
    EXPECT_EQ(derivedRoadKey(DerivedRoad::CockroachPig), "cockroachPig");
    EXPECT_EQ(markName(Mark::Red), "red");
    EXPECT_EQ(markName(Mark::Blue), "blue");
}

} // namespace
} // namespace orvane::roads
