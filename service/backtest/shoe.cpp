/*
 * Computes one shoe from the run's seed and the shoe's index. runShoe deals the outcome letters,
 * leaves out the ties to form the road, has the engine walk forward over it and passes the scored
 * history to tallyHistory, which fills the tallies. The name lookups and the tallies share one
 * index order, so a record's index fits both.
 */
#include "backtest/shoe.hpp"

#include "engine/strategies.hpp"
#include "engine/walk_forward.hpp"
#include "picks/record_names.hpp"
#include "picks/side.hpp"

#include <random>

namespace orvane::backtest {

namespace {

// Which of a shoe's two generators a seed sequence starts.
enum class Stream : std::uint32_t { Dealing = 1, LogisticDraws = 2 };

// seed_seq keeps only 32 bits of each value, so both 64-bit numbers go in as two halves; otherwise
// seeds that differ only in the high half would deal alike. Reordering the values or renumbering
// the streams changes the shoes a seed gives.
std::mt19937_64 generatorFor(std::uint64_t seed, std::uint64_t index, Stream stream) {
    // seed_seq's mixing is fixed by the standard, so every platform derives the same generator.
    std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                           static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(index >> 32),
                           static_cast<std::uint32_t>(stream)};
    return std::mt19937_64(sequence);
}

// playerPicks is counted before the early return, so it includes misses. Player hits then follow
// as hits - bankerHits, and Player misses as playerPicks less those hits.
void score(Tally& tally, bool pickedBanker, bool hit) {
    ++tally.predictions;
    if (!pickedBanker) ++tally.playerPicks;
    if (!hit) return;
    ++tally.hits;
    if (pickedBanker) ++tally.bankerHits;
}

} // namespace

std::string_view recordDisplayName(std::size_t record) {
    if (record < strategyCount) return engine::strategies[record].displayName;
    if (record == overallRecord) return picks::overallRecordName;
    return record == alwaysBankerRecord ? picks::alwaysBankerRecordName : picks::alwaysPlayerRecordName;
}

std::string_view recordName(std::size_t record) {
    if (record < strategyCount) return engine::strategies[record].key;
    if (record == overallRecord) return "overall";
    return record == alwaysBankerRecord ? "alwaysBanker" : "alwaysPlayer";
}

dealing::Rng shoeDealing(std::uint64_t seed, std::uint64_t index) {
    return generatorFor(seed, index, Stream::Dealing);
}

std::string dealShoeOutcomes(std::uint64_t seed, std::uint64_t index) {
    dealing::Rng rng = shoeDealing(seed, index);
    std::string letters;
    for (const dealing::Hand& hand : dealing::dealShoe(rng))
        letters += dealing::outcomeLetter(hand.outcome);
    return letters;
}

void tallyHistory(const std::vector<engine::PredictionHistory>& history, std::array<Tally, recordCount>& records) {
    // Each pass takes the stretch of entries sharing one turn, from first up to end, so a turn's
    // entries must be adjacent.
    for (std::size_t first = 0; first < history.size();) {
        std::size_t end = first;
        for (; end < history.size() && history[end].Turn == history[first].Turn; ++end) {
            const auto& h = history[end];
            for (std::size_t s = 0; s < strategyCount; ++s)
                if (engine::strategies[s].displayName == h.Strategy)
                    score(records[s], picks::pickedSide(h.Probabilities.Player, h.Probabilities.Banker) == picks::Side::Banker,
                          h.IsCorrect);
        }
        const auto overall = engine::overallPickOf(std::span(history).subspan(first, end - first));
        const bool bankerWon = history[first].ActualOutcome == "Banker";
        // Moves on before the skip below; otherwise a turn without a side would be read forever.
        first = end;
        if (!overall.picksSide()) continue;
        const bool overallBanker = overall.label == picks::Overall::Label::Banker;
        // If the overall pick is Player and Player wins, it and always-Player score a hit and
        // always-Banker a miss. Scoring all three on the same turns keeps their predictions equal.
        score(records[overallRecord], overallBanker, overallBanker == bankerWon);
        score(records[alwaysBankerRecord], true, bankerWon);
        score(records[alwaysPlayerRecord], false, !bankerWon);
    }
}

ShoeResult runShoe(std::uint64_t seed, std::uint64_t index) {
    ShoeResult shoe;
    shoe.outcomes = dealShoeOutcomes(seed, index);
    std::vector<double> road;
    for (char c : shoe.outcomes) {
        if (c == 'T') {
            ++shoe.ties;
            continue;
        }
        // Ties never get here, so the road's length is player + banker, not the number of letters.
        road.push_back(c == 'P' ? 1.0 : 0.0);
        ++(c == 'P' ? shoe.player : shoe.banker);
    }
    const auto walked = engine::walkForward(road);
    tallyHistory(walked.history, shoe.records);
    return shoe;
}

} // namespace orvane::backtest
