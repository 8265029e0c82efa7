// How often the lifetime verdict ever calls a record "better" when it is not, read after every turn
// as the dashboard reads it. The six strategies' picks come from the engine itself, walked forward
// over dealt shoes; each run then scores those picks against the hands of other dealt shoes. A
// strategy's pick for a hand depends only on the hands before it, and dealt hands are all but
// independent of the hands before them, so pairing real pick sequences with fresh hands gives what
// many real shoes would give, at the cost of one pass of the engine instead of tens of thousands.
#include "backtest/shoe.hpp"

#include "base/log.hpp"
#include "engine/walk_forward.hpp"
#include "stats/verdict_family.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>

namespace orvane::backtest {
namespace {

constexpr std::size_t family = stats::familySize; // the six strategies and the overall pick
constexpr std::uint64_t horizon = 10000;
constexpr int histories = 2000;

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

// Player and Banker hands as a fair eight-deck shoe deals them: Banker wins 45.86 % of hands and
// Player 44.62 %, so Banker takes this share of the hands that are not ties. Drawn independently, as
// dealt hands all but are; dealing every shoe of these runs would cost minutes.
class FairHands {
public:
    explicit FairHands(std::uint64_t seed) : rng_(seed) {}
    bool nextIsPlayer() { return !banker_(rng_); }

private:
    std::mt19937_64 rng_;
    std::bernoulli_distribution banker_{45.86 / (45.86 + 44.62)};
};

// The verdict's "better" boundary for each count of differing turns up to the horizon, at one view's
// level: the verdict is "better" exactly when the lead passes it (checked in the unit tests), and the
// walks below need it at every turn.
std::vector<double> boundaries(double viewErrorRate, std::uint64_t upTo) {
    std::vector<double> out(upTo + 1);
    const double better = stats::recordErrorRates(viewErrorRate).better;
    for (std::uint64_t m = 0; m <= upTo; ++m)
        out[m] = stats::verdictBoundary(m, better);
    return out;
}

// A record's counts as the turns come, and whether it was ever shown "better".
struct Watched {
    stats::PairedCounts counts;
    bool everBetter = false;

    bool better(const std::vector<double>& boundary) const {
        const auto differing = counts.onlyRecordHit + counts.onlyBankerHit;
        if (counts.turns < stats::minimumVerdictTurns || differing < stats::minimumDifferingTurns) return false;
        return static_cast<double>(counts.onlyRecordHit) - static_cast<double>(counts.onlyBankerHit) >
               boundary[differing];
    }

    void score(std::optional<bool> pickPlayer, bool playerWon, const std::vector<double>& boundary) {
        if (!pickPlayer) return;
        ++counts.turns;
        if (*pickPlayer) ++(playerWon ? counts.onlyRecordHit : counts.onlyBankerHit);
        everBetter = everBetter || better(boundary);
    }
};

TEST(VerdictSimulation, NoRecordWithoutAnEdgeIsEverShownBetterMoreThanOnceInForty) {
    enum class Picks { AlwaysPlayer, FairCoin, NoEdge, Every25th, FirstFour, Alternating };
    struct Kind {
        const char* name;
        Picks picks;
    };
    const Kind kinds[] = {{"always Player", Picks::AlwaysPlayer}, {"fair coin", Picks::FairCoin},
                          {"no edge", Picks::NoEdge},             {"every 25th hand", Picks::Every25th},
                          {"first 4 turns", Picks::FirstFour},    {"alternating", Picks::Alternating}};
    // Whether the record bets Player on this turn; a record with exactly no edge bets Player on a
    // coin and is right on those turns by another coin.
    auto betsPlayer = [](Picks picks, std::uint64_t turn, bool coin) {
        switch (picks) {
        case Picks::AlwaysPlayer: return true;
        case Picks::FairCoin:
        case Picks::NoEdge: return coin;
        case Picks::Every25th: return turn % 25 == 0;
        case Picks::FirstFour: return turn <= 4;
        case Picks::Alternating: return turn % 2 == 0;
        }
        return false;
    };
    const auto boundary = boundaries(stats::allTablesErrorRate(), horizon);
    std::mt19937_64 rng(20261217);
    FairHands hands(38);
    std::array<int, std::size(kinds)> shownBetter{};
    for (int h = 0; h < histories; ++h) {
        std::array<Watched, std::size(kinds)> records{};
        for (std::uint64_t turn = 1; turn <= horizon; ++turn) {
            const bool playerWon = hands.nextIsPlayer();
            const auto coins = rng();
            const bool pickCoin = coins & 1;
            const bool rightCoin = coins & 2;
            for (std::size_t k = 0; k < std::size(kinds); ++k)
                records[k].score(betsPlayer(kinds[k].picks, turn, pickCoin),
                                 kinds[k].picks == Picks::NoEdge ? rightCoin : playerWon, boundary);
        }
        for (std::size_t k = 0; k < std::size(kinds); ++k)
            shownBetter[k] += records[k].everBetter;
    }
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        EXPECT_LE(shownBetter[k], histories * 25 / 1000) << kinds[k].name;
        std::printf("%-16s ever shown better in %.2f %% of %d histories\n", kinds[k].name,
                    100.0 * shownBetter[k] / histories, histories);
    }
}

// Three tables watched for 10,000 turns each, every view read after every turn: each table's seven
// records on its share of the budget, and all tables together on theirs.
TEST(VerdictSimulation, NoViewShowsAFalseBetterAnywhereMoreThanOnceInTwenty) {
    const std::vector<TurnPicks> pool = enginePicks(20261216, 40);
    ASSERT_GT(pool.size(), 2000u);
    constexpr std::size_t tables = 3;
    std::vector<std::vector<double>> tableBoundary;
    for (std::uint64_t rank = 1; rank <= tables; ++rank)
        tableBoundary.push_back(boundaries(stats::tableErrorRate(rank), horizon));
    const auto allBoundary = boundaries(stats::allTablesErrorRate(), tables * horizon);

    std::mt19937_64 rng(7);
    FairHands hands(99);
    int anyShown = 0;
    for (int h = 0; h < histories; ++h) {
        std::array<std::size_t, tables> at{};
        for (auto& a : at)
            a = std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng);
        std::array<std::array<Watched, family>, tables> perTable{};
        std::array<Watched, family> all{};
        for (std::uint64_t turn = 1; turn <= horizon; ++turn)
            for (std::size_t t = 0; t < tables; ++t) {
                const bool playerWon = hands.nextIsPlayer();
                const TurnPicks& picks = pool[at[t]];
                at[t] = (at[t] + 1) % pool.size();
                for (std::size_t r = 0; r < family; ++r) {
                    perTable[t][r].score(picks[r], playerWon, tableBoundary[t]);
                    all[r].score(picks[r], playerWon, allBoundary);
                }
            }
        bool any = false;
        for (std::size_t r = 0; r < family; ++r) {
            any |= all[r].everBetter;
            for (const auto& table : perTable)
                any |= table[r].everBetter;
        }
        anyShown += any;
    }
    EXPECT_LE(anyShown, histories * 5 / 100);
    std::printf("some record of some view ever shown better in %.2f %% of %d histories\n", 100.0 * anyShown / histories,
                histories);
}

// A record right on three points more of the hands than always-Banker, as if it had a hint of the
// coming hand, in the overall pick's place beside the engine's six strategies, all of them read after
// every turn in the view of all tables: how often it is shown "better" at turn 10,000, while the six
// are still never shown "better" more than once in forty.
TEST(VerdictSimulation, AThreePointEdgeAmongSevenIsShownBetterByTurnTenThousandInFourHistoriesOfFive) {
    const std::vector<TurnPicks> pool = enginePicks(20261218, 40);
    ASSERT_GT(pool.size(), 2000u);
    constexpr std::size_t edge = family - 1;
    const auto boundary = boundaries(stats::allTablesErrorRate(), horizon);
    std::mt19937_64 rng(3);
    FairHands hands(61);
    std::bernoulli_distribution right(45.86 / (45.86 + 44.62) + 0.03);
    int shownAtHorizon = 0, everShown = 0, strategyShown = 0;
    for (int h = 0; h < histories; ++h) {
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng);
        std::array<Watched, family> records{};
        for (std::uint64_t turn = 1; turn <= horizon; ++turn) {
            const bool playerWon = hands.nextIsPlayer();
            const TurnPicks& picks = pool[at];
            at = (at + 1) % pool.size();
            for (std::size_t r = 0; r < edge; ++r)
                records[r].score(picks[r], playerWon, boundary);
            records[edge].score(right(rng) == playerWon, playerWon, boundary);
        }
        shownAtHorizon += records[edge].better(boundary);
        everShown += records[edge].everBetter;
        strategyShown += std::any_of(records.begin(), records.begin() + edge, [](const Watched& w) { return w.everBetter; });
    }
    EXPECT_GE(shownAtHorizon, histories * 80 / 100);
    EXPECT_LE(strategyShown, histories * 25 / 1000);
    std::printf("a 3-point edge shown better at turn %llu in %.2f %% of %d histories (ever by then %.2f %%); "
                "one of the six strategies ever in %.2f %%\n",
                static_cast<unsigned long long>(horizon), 100.0 * shownAtHorizon / histories, histories,
                100.0 * everShown / histories, 100.0 * strategyShown / histories);
}

} // namespace
} // namespace orvane::backtest
