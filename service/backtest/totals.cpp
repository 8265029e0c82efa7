/*
 * Adds up shoes into totals and turns totals into the figures a report shows. The add overloads
 * work on whole counts only, so shoes and partial totals can be merged in any order with the same
 * result. Rates, intervals and verdicts are derived afterwards from the merged counts by figuresOf
 * and fairnessOf, and are never themselves added or averaged.
 */
#include "backtest/totals.hpp"

#include "stats/verdict_family.hpp"
#include "stats/wilson.hpp"

namespace orvane::backtest {

namespace {

constexpr double bankerPays = 0.95;

void add(Tally& tally, const Tally& more) {
    tally.predictions += more.predictions;
    tally.hits += more.hits;
    tally.bankerHits += more.bankerHits;
    tally.playerPicks += more.playerPicks;
}

} // namespace

void add(Totals& totals, const ShoeResult& shoe) {
    ++totals.shoes;
    totals.hands += shoe.player + shoe.banker;
    totals.player += shoe.player;
    totals.banker += shoe.banker;
    totals.ties += shoe.ties;
    for (std::size_t r = 0; r < recordCount; ++r)
        add(totals.records[r], shoe.records[r]);
    // Takes the letters as dealt, ties included, unlike the hand counts above.
    stats::addShoe(totals.dealt, shoe.outcomes);
}

void add(stats::DealtCounts& counts, const stats::DealtCounts& more) {
    counts.banker += more.banker;
    counts.player += more.player;
    counts.bankerThenBanker += more.bankerThenBanker;
    counts.bankerThenPlayer += more.bankerThenPlayer;
    counts.playerThenPlayer += more.playerThenPlayer;
    counts.playerThenBanker += more.playerThenBanker;
    // Slots are summed one by one like the other counts; taking the larger value would lose shoes
    // when parts are merged.
    for (std::size_t k = 0; k < counts.longestStreak.size(); ++k)
        counts.longestStreak[k] += more.longestStreak[k];
}

void add(Totals& totals, const Totals& more) {
    totals.shoes += more.shoes;
    totals.hands += more.hands;
    totals.player += more.player;
    totals.banker += more.banker;
    totals.ties += more.ties;
    for (std::size_t r = 0; r < recordCount; ++r)
        add(totals.records[r], more.records[r]);
    add(totals.dealt, more.dealt);
}

namespace {

// A Banker pick does the same as always-Banker, so only Player picks can make a difference: a hit
// there beats the baseline, a miss loses to it. With 100 predictions, 52 hits, 30 of them on
// Banker, and 45 Player picks, this gives 100, 22 and 23.
stats::PairedCounts pairedCounts(const Tally& tally) {
    const std::uint64_t playerHits = tally.hits - tally.bankerHits;
    return {tally.predictions, playerHits, tally.playerPicks - playerHits};
}

Figures recordFigures(std::size_t record, const Tally& tally) {
    Figures f;
    f.name = recordName(record);
    f.displayName = recordDisplayName(record);
    f.predictions = tally.predictions;
    f.hits = tally.hits;
    const auto interval = stats::wilsonInterval(tally.hits, tally.predictions);
    f.low = interval.low;
    f.high = interval.high;
    // Leaves before the divisions by n; a record without predictions keeps the default hitRate and
    // perUnit.
    if (tally.predictions == 0) return f;
    const auto n = static_cast<double>(tally.predictions);
    f.hitRate = static_cast<double>(tally.hits) / n;
    const auto misses = static_cast<double>(tally.predictions - tally.hits);
    const auto won =
        bankerPays * static_cast<double>(tally.bankerHits) + static_cast<double>(tally.hits - tally.bankerHits);
    // Net result per unit staked. With 100 predictions and 52 hits, 30 of them on Banker, won is
    // 28.5 + 22 = 50.5 and misses are 48, giving 0.025.
    f.perUnit = (won - misses) / n;
    return f;
}

} // namespace

std::array<Figures, recordCount> figuresOf(const Totals& totals) {
    static_assert(overallRecord + 1 == stats::familySize, "the verdict's family is the strategies and the overall pick");
    std::array<Figures, recordCount> out;
    std::array<stats::PairedCounts, stats::familySize> family;
    for (std::size_t r = 0; r < stats::familySize; ++r)
        family[r] = pairedCounts(totals.records[r]);
    // A run is judged as the service's view of all tables would judge the same hands.
    const double view = stats::allTablesErrorRate();
    // The strategies and the overall pick are judged in one call, so this has to come before the
    // loop that hands out the verdicts. The baselines stay outside the family: always-Banker is
    // set against itself, and always-Player is judged separately at the same error rate.
    const auto judged = stats::judgeFamily(family, view);
    for (std::size_t r = 0; r < recordCount; ++r) {
        out[r] = recordFigures(r, totals.records[r]);
        if (r < stats::familySize)
            out[r].versusBanker = judged[r];
        else if (r == alwaysBankerRecord)
            out[r].versusBanker = stats::baselineVersusItself(totals.records[r].predictions);
        else
            out[r].versusBanker = stats::judgeBesideFamily(pairedCounts(totals.records[r]), view);
    }
    return out;
}

// Uses only the counts of dealt hands, so no record's picks can affect the fairness result.
stats::Fairness fairnessOf(const Totals& totals) {
    return stats::judgeFairness(totals.dealt, stats::fairnessViewErrorRate(true, 0));
}

} // namespace orvane::backtest
