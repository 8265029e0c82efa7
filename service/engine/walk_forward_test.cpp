#include "walk_forward.hpp"

#include "pipeline_test_support.hpp"
#include "sanitizers.hpp"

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

// The pipeline, on a road it meets for the first time, gives the answer walkForward computes: the
// same next-hand predictions and, newest first, the same scored records.
TEST_F(Pipeline, WalkForwardIsWhatThePipelineComputesForAFreshRoad) {
    setRoad(makeRoad(shoeLetters));
    const auto answer = answerOf(call());

    const WalkForward walked = walkForward(valuesOf(shoeLetters));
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

// A road computed once and then met again a few hands later is extended, not recomputed: whatever
// path the road takes to its last hands (one hand at a time, several at once, a count that falls
// back and returns with the same hands), the answer is, value for value, a fresh road's.
TEST_F(Pipeline, ARoadGrownHandByHandIsAnsweredAsAFreshOne) {
    struct Case {
        const char* name;
        std::vector<std::size_t> counts; // the road's hands at each computation
    };
    const std::size_t all = shoeLetters.size();
    std::vector<std::size_t> oneByOne;
    for (std::size_t n = 10; n <= all; ++n)
        oneByOne.push_back(n);
    const Case cases[] = {
        {"one hand at a time", oneByOne},
        {"several at once", {12, 13, 20, 41, all}},
        {"a count that falls back", {30, 31, 28, 29, 31, 32, all}},
    };
    const WalkForward fresh = walkForward(valuesOf(shoeLetters));
    for (const auto& c : cases) {
        resetForTests();
        log::Quiet quiet;
        for (std::size_t n : c.counts) {
            road::updateSvgData(makeRoad(shoeLetters.substr(0, n)));
            ASSERT_EQ(call().statusCode, 200) << c.name << " at " << n;
        }
        road::updateSvgData(makeRoad(shoeLetters));
        const auto answer = answerOf(call());
        ASSERT_EQ(answer["nextPredictions"].size(), fresh.next.size()) << c.name;
        for (std::size_t i = 0; i < fresh.next.size(); ++i)
            EXPECT_EQ(answer["nextPredictions"][i]["probabilities"]["Player"].get<double>(),
                      fresh.next[i].Probabilities.Player)
                << c.name << " " << fresh.next[i].Strategy;
        const auto& history = answer["history"];
        ASSERT_EQ(history.size(), fresh.history.size()) << c.name;
        for (std::size_t i = 0; i < fresh.history.size(); ++i) {
            const auto& mine = fresh.history[fresh.history.size() - 1 - i];
            EXPECT_EQ(history[i]["turn"].get<std::int64_t>(), mine.Turn) << c.name << " " << i;
            EXPECT_EQ(history[i]["strategy"], mine.Strategy) << c.name << " " << i;
            EXPECT_EQ(history[i]["probabilities"]["Player"].get<double>(), mine.Probabilities.Player)
                << c.name << " turn " << mine.Turn << " " << mine.Strategy;
        }
    }
}

// What is scored is what was shown: the next-hand predictions for a road are, value for value, the
// records its next hand is scored with once the hand is known, whichever hand that is, and a
// computation repeated from scratch gives the same numbers.
TEST(WalkForward, TheNextHandIsScoredWithTheValuesShownForIt) {
    log::Quiet quiet;
    // Every prefix of the shoe; every tenth under the sanitizer.
    const std::size_t step = shoeLetters.size() / test::roundsUnderSanitizer(shoeLetters.size());
    for (std::size_t n = 10; n < shoeLetters.size(); n += step) {
        const WalkForward shown = walkForward(valuesOf(shoeLetters.substr(0, n)));
        for (std::string_view next : {"P", "B"}) {
            const WalkForward scored = walkForward(valuesOf(std::string(shoeLetters.substr(0, n)) + std::string(next)));
            std::vector<const PredictionHistory*> last;
            for (const auto& h : scored.history)
                if (h.Turn == static_cast<std::int64_t>(n) + 1) last.push_back(&h);
            ASSERT_EQ(last.size(), shown.next.size()) << n;
            for (std::size_t i = 0; i < last.size(); ++i) {
                EXPECT_EQ(last[i]->Strategy, shown.next[i].Strategy) << n;
                EXPECT_EQ(last[i]->Probabilities.Player, shown.next[i].Probabilities.Player) << n << " " << i;
                EXPECT_EQ(last[i]->Probabilities.Banker, shown.next[i].Probabilities.Banker) << n << " " << i;
            }
        }
    }
    // Another shoe with the same number of hands draws other starting weights.
    std::string other = shoeLetters;
    other[0] = other[0] == 'P' ? 'B' : 'P';
    EXPECT_NE(logisticSeed(valuesOf(shoeLetters), 40), logisticSeed(valuesOf(other), 40));
    EXPECT_NE(logisticSeed(valuesOf(shoeLetters), 40), logisticSeed(valuesOf(shoeLetters), 41));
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
