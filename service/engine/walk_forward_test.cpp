#include "walk_forward.hpp"

#include "pipeline_test_support.hpp"

namespace orvane::engine {
namespace {

using namespace testing_support;

const std::string shoeLetters = "BPPBBBPBPPBPBBBPPPBPBBPBPPBBBPBPPBPBPBBBPPBPBBPPPBBPBPBBPBPPBBBPBPPBPB";

std::vector<double> valuesOf(std::string_view letters) {
    std::vector<double> v;
    for (char c : letters)
        v.push_back(c == 'P' ? 1.0 : 0.0);
    return v;
}

NormalDraws seeded(std::uint64_t seed) {
    auto source = std::make_shared<SeededNormals>(seededNormals(seed));
    return [source](std::span<double> out) { drawSeededNormals(*source, out); };
}

// The pipeline, on a road it meets for the first time, gives the answer walkForward computes: the
// same next-hand predictions and, newest first, the same scored records, with equal logistic draws.
TEST_F(Pipeline, WalkForwardIsWhatThePipelineComputesForAFreshRoad) {
    setLogisticDrawsForTests(seeded(41));
    setRoad(makeRoad(shoeLetters));
    const auto answer = answerOf(call());
    setLogisticDrawsForTests({});

    const WalkForward walked = walkForward(valuesOf(shoeLetters), seeded(41));
    ASSERT_EQ(answer["nextPredictions"].size(), walked.next.size());
    for (std::size_t i = 0; i < walked.next.size(); ++i) {
        EXPECT_EQ(answer["nextPredictions"][i]["strategy"], walked.next[i].Strategy);
        EXPECT_EQ(answer["nextPredictions"][i]["probabilities"]["Player"].get<double>(),
                  walked.next[i].Probabilities.Player);
    }
    const auto& history = answer["history"];
    ASSERT_EQ(history.size(), walked.history.size());
    ASSERT_GT(history.size(), 300u);
    for (std::size_t i = 0; i < walked.history.size(); ++i) {
        const auto& mine = walked.history[walked.history.size() - 1 - i];
        const auto& theirs = history[i];
        EXPECT_EQ(theirs["turn"].get<std::int64_t>(), mine.Turn) << i;
        EXPECT_EQ(theirs["strategy"], mine.Strategy) << i;
        EXPECT_EQ(theirs["probabilities"]["Player"].get<double>(), mine.Probabilities.Player) << i;
        EXPECT_EQ(theirs["actualOutcome"], mine.ActualOutcome) << i;
        EXPECT_EQ(theirs["isCorrect"].get<bool>(), mine.IsCorrect) << i;
    }
}

TEST(WalkForward, SeededDrawsRepeatAndOnlyTheLogisticDependsOnThem) {
    const auto values = valuesOf(shoeLetters);
    log::Quiet quiet;
    const WalkForward a = walkForward(values, seeded(7)), again = walkForward(values, seeded(7)),
                      other = walkForward(values, seeded(8));
    ASSERT_EQ(a.history.size(), again.history.size());
    bool logisticDiffers = false;
    for (std::size_t i = 0; i < a.history.size(); ++i) {
        EXPECT_EQ(a.history[i].Probabilities.Player, again.history[i].Probabilities.Player) << i;
        if (a.history[i].Strategy == "로지스틱 회귀")
            logisticDiffers |= a.history[i].Probabilities.Player != other.history[i].Probabilities.Player;
    }
    EXPECT_TRUE(logisticDiffers);
}

TEST(WalkForward, TooShortARoadHasNothingAndTenOutcomesOnlyANextHand) {
    log::Quiet quiet;
    EXPECT_TRUE(walkForward(valuesOf("PBPBPBPBP")).next.empty());
    const WalkForward ten = walkForward(valuesOf("PBPBPBPBPB"));
    EXPECT_EQ(ten.next.size(), 6u);
    EXPECT_TRUE(ten.history.empty());
    const WalkForward eleven = walkForward(valuesOf("PBPBPBPBPBB"));
    ASSERT_FALSE(eleven.history.empty());
    EXPECT_EQ(eleven.history.front().Turn, 11);
    EXPECT_EQ(eleven.history.back().Turn, 11);
}

} // namespace
} // namespace orvane::engine
