#include "picks/overall_pick.hpp"
#include "picks/side.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace orvane::picks;

namespace {

Side winner(const Prediction& prediction) {
    const auto at = winningEntry(prediction);
    return at ? prediction[*at].side : Side::Tie;
}

} // namespace

// Every order of the same entries picks the same side; equal values go to Player, then Banker, then
// any other side, and Tie never wins.
TEST(SidePick, EqualValuesPickTheSameSideInEveryEntryOrder) {
    struct Case {
        Prediction entries;
        Side picked;
    };
    const Case cases[] = {
        {{{Side::Banker, 0.5}, {Side::Player, 0.5}}, Side::Player},
        {{{Side::Banker, 0.5}, {Side::Player, 0.5}, {Side::Tie, 0.5}}, Side::Player},
        {{{Side::Banker, 0.4}, {Side::Other, 0.4}, {Side::Tie, 0.9}}, Side::Banker},
        {{{Side::Banker, 0.5000000000000001}, {Side::Player, 0.5}}, Side::Banker},
        {{{Side::Other, 0.3}, {Side::Player, 0.2}}, Side::Other},
    };
    for (const auto& c : cases) {
        Prediction order = c.entries;
        std::ranges::sort(order, {}, [](const Entry& e) { return static_cast<int>(e.side); });
        do
            EXPECT_EQ(winner(order), c.picked);
        while (std::ranges::next_permutation(order, {}, [](const Entry& e) { return static_cast<int>(e.side); }).found);
    }
    EXPECT_FALSE(winningEntry(Prediction{{Side::Tie, 1.0}}));
    EXPECT_FALSE(winningEntry(Prediction{}));
    EXPECT_EQ(pickedSide(0.5, 0.5), Side::Player);
    EXPECT_EQ(pickedSide(0.49999999999999994, 1 - 0.49999999999999994), Side::Banker);
}

// The overall pick of predictions at exactly 0.5 does not depend on the order of their entries.
TEST(SidePick, TheOverallPickOfEvenPredictionsIgnoresEntryOrder) {
    const std::vector<Prediction> bankerFirst(6, Prediction{{Side::Banker, 0.5}, {Side::Player, 0.5}});
    const std::vector<Prediction> playerFirst(6, Prediction{{Side::Player, 0.5}, {Side::Banker, 0.5}});
    for (const auto& predictions : {bankerFirst, playerFirst}) {
        const Overall overall = overallPick(predictions);
        EXPECT_EQ(overall.label, Overall::Label::Player);
        EXPECT_EQ(overall.playerVotes, 6);
        EXPECT_DOUBLE_EQ(overall.confidence, 0.5);
    }
}

// As many strategies leaning each way name no side, whatever the averages say; one vote more does.
TEST(SidePick, AsManyVotesEachWayGiveNoSide) {
    const Prediction player{{Side::Player, 0.9}, {Side::Banker, 0.1}};
    const Prediction banker{{Side::Banker, 0.55}, {Side::Player, 0.45}};
    const Prediction neither{{Side::Tie, 1.0}};
    struct Case {
        std::vector<Prediction> predictions;
        Overall::Label label;
    } cases[] = {
        {{player, player, player, banker, banker, banker}, Overall::Label::Even},
        {{player, banker, neither, neither}, Overall::Label::Even},
        // Not level: the larger average decides, here against the majority.
        {{player, player, banker, banker, banker}, Overall::Label::Player},
        {{player, player, player, banker, banker}, Overall::Label::Player},
        {{neither}, Overall::Label::Even},
        {{}, Overall::Label::None},
    };
    for (const auto& c : cases) {
        const Overall overall = overallPick(c.predictions);
        EXPECT_EQ(overall.label, c.label);
        EXPECT_EQ(overall.picksSide(), c.label == Overall::Label::Player || c.label == Overall::Label::Banker);
    }
}
