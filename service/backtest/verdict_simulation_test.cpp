// How often the lifetime verdict calls a record "better" when it is not. The six strategies' picks
// come from the engine itself, walked forward over dealt shoes; each run then scores those picks
// against the hands of other dealt shoes. A strategy's pick for a hand depends only on the hands
// before it, and dealt hands are all but independent of the hands before them, so pairing real pick
// sequences with fresh hands gives what many real shoes would give, at the cost of one pass of the
// engine instead of tens of thousands.
#include "backtest/shoe.hpp"

#include "base/log.hpp"
#include "engine/walk_forward.hpp"
#include "stats/paired.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>

namespace orvane::backtest {
namespace {

constexpr std::size_t family = strategyCount + 1; // the six strategies and the overall pick

// Per scored turn: each record's pick, true for Player; none when it gave none.
using TurnPicks = std::array<std::optional<bool>, family>;

std::vector<TurnPicks> enginePicks(std::uint64_t seed, std::uint64_t shoes) {
    log::Quiet quiet;
    std::vector<TurnPicks> out;
    for (std::uint64_t i = 0; i < shoes; ++i) {
        std::vector<double> road;
        for (char c : dealShoeOutcomes(seed, i))
            if (c != 'T') road.push_back(c == 'P' ? 1.0 : 0.0);
        const auto walked = engine::walkForward(road);
        for (std::size_t first = 0; first < walked.history.size();) {
            std::size_t end = first;
            TurnPicks turn;
            for (; end < walked.history.size() && walked.history[end].Turn == walked.history[first].Turn; ++end)
                for (std::size_t s = 0; s < strategyCount; ++s)
                    if (engine::strategies[s].displayName == walked.history[end].Strategy)
                        turn[s] = walked.history[end].Probabilities.Player >= 0.5;
            const auto overall = engine::overallPickOf(std::span(walked.history).subspan(first, end - first));
            if (overall.picksSide()) turn[strategyCount] = overall.label == picks::Overall::Label::Player;
            out.push_back(turn);
            first = end;
        }
    }
    return out;
}

TEST(VerdictSimulation, NoStrategyIsCalledBetterMoreThanOnceInFortyAndTheFamilyOnceInTwenty) {
    const std::vector<TurnPicks> pool = enginePicks(20261216, 40);
    ASSERT_GT(pool.size(), 2000u);

    constexpr int runs = 2000;
    constexpr std::array<std::uint64_t, 4> checkpoints{100, 300, 1000, 3000};
    std::array<std::array<int, family>, checkpoints.size()> alone{};
    std::array<int, checkpoints.size()> anyInFamily{};
    std::mt19937_64 rng(7);
    std::uint64_t dealtShoe = 0;
    for (int run = 0; run < runs; ++run) {
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng);
        std::array<stats::PairedCounts, family> counts{};
        std::string hands;
        std::size_t nextHand = 0;
        std::size_t checkpoint = 0;
        for (std::uint64_t turn = 1; turn <= checkpoints.back(); ++turn) {
            while (nextHand >= hands.size()) {
                hands.clear();
                for (char c : dealShoeOutcomes(99, dealtShoe++))
                    if (c != 'T') hands += c;
                nextHand = 0;
            }
            const bool playerWon = hands[nextHand++] == 'P';
            const TurnPicks& picks = pool[at];
            at = (at + 1) % pool.size();
            for (std::size_t r = 0; r < family; ++r) {
                if (!picks[r]) continue;
                ++counts[r].turns;
                if (*picks[r]) ++(playerWon ? counts[r].onlyRecordHit : counts[r].onlyBankerHit);
            }
            if (turn != checkpoints[checkpoint]) continue;
            const auto together = stats::judgeAgainstBanker(counts);
            bool any = false;
            for (std::size_t r = 0; r < family; ++r) {
                alone[checkpoint][r] += stats::judgeAgainstBanker(std::span(&counts[r], 1))[0].verdict ==
                                        stats::Verdict::Better;
                any |= together[r].verdict == stats::Verdict::Better;
            }
            anyInFamily[checkpoint] += any;
            ++checkpoint;
        }
    }
    for (std::size_t c = 0; c < checkpoints.size(); ++c) {
        for (std::size_t r = 0; r < family; ++r)
            EXPECT_LE(alone[c][r], runs * 25 / 1000) << recordName(r) << " at " << checkpoints[c] << " turns";
        EXPECT_LE(anyInFamily[c], runs * 5 / 100) << "any of seven at " << checkpoints[c] << " turns";
    }
}

} // namespace
} // namespace orvane::backtest
