#include "backtest/report_json.hpp"
#include "backtest/run.hpp"

#include "engine/pipeline.hpp"
#include "engine/pipeline_test_support.hpp"
#include "picks/overall_pick.hpp"
#include "sanitizers.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace orvane::backtest {
namespace {

RunResult runOf(std::uint64_t seed, std::uint64_t first, std::uint64_t end, unsigned jobs, bool keep = true) {
    RunRequest request;
    request.seed = seed;
    request.firstShoe = first;
    request.endShoe = end;
    request.jobs = jobs;
    request.keepShoes = keep;
    return runShoes(request);
}

std::string jsonOf(std::uint64_t seed, const RunResult& run) {
    Report report;
    report.seed = seed;
    report.totals = run.totals;
    report.details = true;
    report.shoes = run.shoes;
    return encodeJson(report);
}

TEST(BacktestRun, AFixedSeedGivesFixedResults) {
    const RunResult run = runOf(20261215, 0, 12, 2);
    const Totals& t = run.totals;
    EXPECT_EQ(t.shoes, 12u);
    EXPECT_EQ(t.hands, 871u) << "Player and Banker hands, as the service counts them";
    EXPECT_EQ(t.player, 427u);
    EXPECT_EQ(t.banker, 444u);
    EXPECT_EQ(t.ties, 92u);
    EXPECT_EQ(run.shoes[0].outcomes,
              "PPPBPBPPBPBPPBBPBPBTBBPPBPPPPBBPTPPPBPPBBPBPBPBBPBBBPPBBPPBPBTBTBBBBBBBBPPBBBBBB");
    // Predictions and hits of the six strategies, the overall pick and the two baselines; the last three
    // only on the turns where the overall pick names a side (not where three strategies lean each way).
    const std::uint64_t want[recordCount][2] = {{751, 405}, {751, 393}, {751, 392}, {751, 383}, {751, 370},
                                                {751, 391}, {645, 354}, {645, 333}, {645, 312}};
    for (std::size_t r = 0; r < recordCount; ++r) {
        EXPECT_EQ(t.records[r].predictions, want[r][0]) << recordName(r);
        EXPECT_EQ(t.records[r].hits, want[r][1]) << recordName(r);
    }
}

TEST(BacktestRun, OneJobOrTwoGiveTheSameBytes) {
    EXPECT_EQ(jsonOf(99, runOf(99, 0, 16, 1)), jsonOf(99, runOf(99, 0, 16, 2)));
}

TEST(BacktestRun, PartsCoverTheRunOnceInOrder) {
    struct Case {
        std::uint64_t shoes, parts;
    };
    for (const Case c : {Case{10, 3}, Case{9, 3}, Case{2, 5}, Case{1000000, 7}, Case{1, 1}}) {
        std::uint64_t expectedFirst = 0, smallest = c.shoes, largest = 0;
        for (std::uint64_t k = 0; k < c.parts; ++k) {
            const ShoeRange r = partOf(c.shoes, k, c.parts);
            EXPECT_EQ(r.first, expectedFirst) << c.shoes << "/" << c.parts << " part " << k;
            expectedFirst = r.end;
            smallest = std::min(smallest, r.end - r.first);
            largest = std::max(largest, r.end - r.first);
        }
        EXPECT_EQ(expectedFirst, c.shoes);
        EXPECT_LE(largest - smallest, 1u);
    }
}

// A shoe's tallies are what the service's own pipeline scores when it reads that shoe's road, with
// the logistic strategy seeding itself from the same hands.
class BacktestAgainstThePipeline : public engine::testing_support::Pipeline {};

TEST_F(BacktestAgainstThePipeline, AShoesDetailsEqualTheHistoryOfItsRoad) {
    constexpr std::uint64_t seed = 4242;
    const RunResult run = runOf(seed, 3, 6, 1);
    for (std::uint64_t i = 0; i < run.shoes.size(); ++i) {
        const ShoeResult& shoe = run.shoes[i];
        std::string road;
        for (char c : shoe.outcomes)
            if (c != 'T') road += c;

        // Each shoe is a fresh road to a fresh service.
        road::resetForTests();
        engine::resetForTests();
        setRoad(engine::testing_support::makeRoad(road));
        nlohmann::json answer;
        {
            log::Capture quiet;
            answer = engine::testing_support::answerOf(engine::testing_support::call());
        }

        // Tally the answer's history independently: per strategy, and per turn the overall pick.
        std::map<std::string, Tally> byStrategy;
        std::map<std::int64_t, std::vector<picks::Prediction>> byTurn; // as the card reads them
        std::map<std::int64_t, bool> bankerWon;
        for (const auto& h : answer["history"]) {
            Tally& t = byStrategy[h["strategy"].get<std::string>()];
            ++t.predictions;
            t.hits += h["isCorrect"].get<bool>() ? 1 : 0;
            byTurn[h["turn"].get<std::int64_t>()].push_back(
                {{picks::Side::Banker, h["probabilities"]["Banker"].get<double>()},
                 {picks::Side::Player, h["probabilities"]["Player"].get<double>()}});
            bankerWon[h["turn"].get<std::int64_t>()] = h["actualOutcome"] == "Banker";
        }
        for (std::size_t s = 0; s < strategyCount; ++s) {
            const Tally& t = byStrategy[std::string(engine::strategies[s].displayName)];
            EXPECT_EQ(shoe.records[s].predictions, t.predictions) << "shoe " << i << " " << recordName(s);
            EXPECT_EQ(shoe.records[s].hits, t.hits) << "shoe " << i << " " << recordName(s);
        }
        // The overall pick and the baselines on the turns where the card shows a side.
        std::uint64_t picked = 0, overallHits = 0, bankerHands = 0;
        for (auto& [turn, predictions] : byTurn) {
            std::ranges::reverse(predictions); // the answer lists a turn's records newest first
            const auto pick = picks::overallPick(predictions);
            if (!pick.picksSide()) continue;
            ++picked;
            overallHits += (pick.label == picks::Overall::Label::Banker) == bankerWon[turn] ? 1 : 0;
            bankerHands += bankerWon[turn] ? 1 : 0;
        }
        EXPECT_EQ(byTurn.size(), road.size() - 10);
        EXPECT_EQ(shoe.records[overallRecord].predictions, picked);
        EXPECT_EQ(shoe.records[overallRecord].hits, overallHits);
        EXPECT_EQ(shoe.records[alwaysBankerRecord].predictions, picked);
        EXPECT_EQ(shoe.records[alwaysBankerRecord].hits, bankerHands);
        EXPECT_EQ(shoe.records[alwaysPlayerRecord].hits, picked - bankerHands);
    }
}

TEST(BacktestRun, CountsTheHandsOfTheDealtShoes) {
    const RunResult run = runOf(7, 0, 8, 2);
    Totals dealt;
    for (std::uint64_t i = 0; i < 8; ++i) {
        const std::string letters = dealShoeOutcomes(7, i);
        EXPECT_EQ(run.shoes[i].outcomes, letters);
        dealt.hands += letters.size() - static_cast<std::uint64_t>(std::count(letters.begin(), letters.end(), 'T'));
        dealt.player += static_cast<std::uint64_t>(std::count(letters.begin(), letters.end(), 'P'));
        dealt.banker += static_cast<std::uint64_t>(std::count(letters.begin(), letters.end(), 'B'));
        dealt.ties += static_cast<std::uint64_t>(std::count(letters.begin(), letters.end(), 'T'));
    }
    EXPECT_EQ(run.totals.hands, dealt.hands);
    EXPECT_EQ(run.totals.player, dealt.player);
    EXPECT_EQ(run.totals.banker, dealt.banker);
    EXPECT_EQ(run.totals.ties, dealt.ties);
    EXPECT_EQ(run.totals.hands, dealt.player + dealt.banker);
    EXPECT_LE(run.totals.records[alwaysBankerRecord].predictions, dealt.hands - 8 * 10);
    EXPECT_EQ(run.totals.records[alwaysBankerRecord].predictions, run.totals.records[overallRecord].predictions);
}

// The shoes a backtest deals, by their own seeding, give the eight-deck odds. The engine is left out
// here: at a few milliseconds a shoe (far more under the sanitizers) 20,000 shoes through it would
// make this a minutes-long test, and the engine never changes what is dealt; the test above shows
// that a run's counts are those of the dealt shoes.
TEST(BacktestDealing, TwentyThousandShoesGiveTheBankerAndTieSharesWithinThreeStandardErrors) {
    std::uint64_t player = 0, banker = 0, ties = 0;
    for (std::uint64_t i = 0; i < test::roundsUnderSanitizer(20000); ++i)
        for (char c : dealShoeOutcomes(20261215, i))
            ++(c == 'P' ? player : c == 'B' ? banker : ties);
    const auto within = [](std::uint64_t hits, std::uint64_t n, double p) {
        const double share = static_cast<double>(hits) / static_cast<double>(n);
        const double standardError = std::sqrt(p * (1 - p) / static_cast<double>(n));
        EXPECT_LT(std::abs(share - p), 3 * standardError) << share << " of " << n << ", expected " << p;
    };
    within(banker, player + banker, 0.5068);
    within(ties, player + banker + ties, 0.0952);
}

} // namespace
} // namespace orvane::backtest
