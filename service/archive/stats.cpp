/*
 * Gathers the hit figures of one scope (all tables, one table or the current shoe) and writes them
 * as JSON with verdicts against always-Banker and a fairness check. readStatistics sums what the
 * file holds, adds what is still queued for it, and puts the records in the strategy table's
 * order. It also chooses the error rates, but the judging itself happens in encodeStatistics,
 * which relies on that order and on those rates.
 */
#include "stats.hpp"

#include "archive.hpp"
#include "base/json_writer.hpp"
#include "engine/strategies.hpp"
#include "reading.hpp"
#include "stats/fairness.hpp"
#include "stats/paired.hpp"
#include "stats/verdict_family.hpp"
#include "stats/wilson.hpp"

#include <cmath>
#include <map>

namespace orvane::archive {

// encodeStatistics fills the family by index and puts the overall pick in its last place. A
// strategy added without growing the family stops the build here instead of being written over the
// wrong place.
static_assert(engine::strategies.size() + 1 == stats::familySize, "the verdict's family is the strategies and the overall pick");

namespace {

// ?1 is 0 for every shoe, otherwise one shoe's id. A sum over no rows is NULL, which coalesce
// turns into 0.
constexpr const char* shoesSql = "SELECT count(*), coalesce(sum(length(outcomes)), 0),"
                                 " coalesce(sum(length(outcomes) - length(replace(outcomes, 'P', ''))), 0),"
                                 " coalesce(sum(length(outcomes) - length(replace(outcomes, 'B', ''))), 0)"
                                 " FROM shoes WHERE ?1 = 0 OR id = ?1";
// There is no "every shoe" case here as in shoesSql: for all tables the bound value is 0, so the
// totals are the rows stored under shoe 0 and nothing is summed on reading.
constexpr const char* talliesSql =
    "SELECT strategy, predictions, hits, player_picks, player_hits FROM tallies WHERE shoe = ?1";
// One table's shoes, and the sums of their tallies.
constexpr const char* tableShoesSql = "SELECT count(*), coalesce(sum(length(outcomes)), 0),"
                                      " coalesce(sum(length(outcomes) - length(replace(outcomes, 'P', ''))), 0),"
                                      " coalesce(sum(length(outcomes) - length(replace(outcomes, 'B', ''))), 0)"
                                      " FROM shoes WHERE table_url = ?1";
// The columns stand in the same order as in talliesSql, so one loop reads either result.
constexpr const char* tableTalliesSql =
    "SELECT strategy, sum(predictions), sum(hits), sum(player_picks), sum(player_hits) FROM tallies"
    " WHERE shoe IN (SELECT id FROM shoes WHERE table_url = ?1) GROUP BY strategy";

// A table's place in the order tables were first archived in, which fixes its share of the verdicts'
// error budget for good; a table not yet in the file comes after every one that is.
constexpr const char* tableRankSql =
    "SELECT count(DISTINCT table_url) + 1 FROM shoes"
    " WHERE id < coalesce((SELECT min(id) FROM shoes WHERE table_url = ?1), 9223372036854775807)";

// Every road of the view, for the fairness check.
constexpr const char* roadsSql = "SELECT outcomes FROM shoes WHERE ?1 = 0 OR id = ?1";
constexpr const char* tableRoadsSql = "SELECT outcomes FROM shoes WHERE table_url = ?1";

void writeFairness(json::Writer& w, const stats::Fairness& fairness) {
    w.key("fairness").beginObject();
    w.key("state").value(stats::fairnessStateName(fairness.state));
    w.key("line").value(stats::fairnessLine(fairness));
    w.key("tests").beginArray();
    for (const auto& t : fairness.tests) {
        w.beginObject();
        w.key("test").value(t.name);
        w.key("statistic").value(t.statistic);
        // JSON has no infinity, so a test without a finite threshold gets null.
        if (std::isfinite(t.threshold))
            w.key("threshold").value(t.threshold);
        else
            w.key("threshold").null();
        w.key("departure").value(t.departure);
        w.key("state").value(stats::fairnessStateName(t.state));
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

// A record that picks Banker does what always-Banker does, so the two differ only on Player picks:
// a hit there is a turn won against it, a miss one lost. With 100 predictions, 40 Player picks and
// 22 of them right this gives {100, 22, 18}. Player hits must not exceed Player picks, or the
// unsigned conversion would turn the negative difference into a huge count.
stats::PairedCounts pairedCounts(const HitRecord& r) {
    return {static_cast<std::uint64_t>(r.predictions), static_cast<std::uint64_t>(r.playerHits),
            static_cast<std::uint64_t>(r.playerPicks - r.playerHits)};
}

void writeVersusBanker(json::Writer& w, const stats::VersusBanker& v) {
    w.key("versusBanker").beginObject();
    // The three keys are written either way, so a reader finds the same shape with nulls when
    // there was nothing to judge.
    if (v.judged) {
        w.key("difference").value(v.difference);
        w.key("low").value(v.low);
        w.key("high").value(v.high);
    } else {
        w.key("difference").null();
        w.key("low").null();
        w.key("high").null();
    }
    w.key("verdict").value(stats::verdictName(v.verdict));
    w.endObject();
}

void writeRecord(json::Writer& w, const HitRecord& r, const stats::VersusBanker& versus) {
    w.beginObject();
    w.key("strategy").value(r.strategy);
    w.key("predictions").value(r.predictions);
    w.key("hits").value(r.hits);
    // Without predictions there is no rate to divide out and no interval around it, so all three
    // are null.
    if (r.predictions == 0) {
        w.key("hitRate").null();
        w.key("low").null();
        w.key("high").null();
    } else {
        const auto interval =
            stats::wilsonInterval(static_cast<std::uint64_t>(r.hits), static_cast<std::uint64_t>(r.predictions));
        w.key("hitRate").value(static_cast<double>(r.hits) / static_cast<double>(r.predictions));
        w.key("low").value(interval.low);
        w.key("high").value(interval.high);
    }
    writeVersusBanker(w, versus);
    w.endObject();
}

} // namespace

Result<Statistics> readStatistics(const StatsScope& scope) {
    Statistics stats;
    std::map<std::string, HitRecord, std::less<>> tallies;
    // The current shoe takes precedence: with both set, the table's name plays no part in the
    // queries.
    const bool byTable = scope.table && !scope.currentShoeOnly;
    std::uint64_t tableRank = 1;
    auto query = [&](sqlite::Database& db) -> Result<void> {
        // The tallies live outside the lambda, so each run starts from none.
        tallies.clear();
        // No shoe yet means nothing to count; -1 matches no shoe.
        const std::int64_t current = scope.currentShoeOnly ? currentShoe(scope.tableKey.value_or(0)) : 0;
        // currentShoe's 0 must not reach the queries as it is, because there 0 stands for every
        // shoe. The value bound is therefore 0 for all tables, -1 for a current shoe that does not
        // exist yet, and otherwise the shoe's id; the table queries do not use it.
        const std::int64_t shoe = scope.currentShoeOnly ? (current != 0 ? current : -1) : 0;
        auto counts = db.prepare(byTable ? tableShoesSql : shoesSql);
        if (!counts) return std::unexpected(counts.error());
        if (byTable)
            counts->bind(1, *scope.table);
        else
            counts->bind(1, shoe);
        if (auto row = counts->step(); !row) return std::unexpected(row.error());
        stats.shoes = counts->integer(0);
        stats.hands = counts->integer(1);
        stats.player = counts->integer(2);
        stats.banker = counts->integer(3);
        auto rows = db.prepare(byTable ? tableTalliesSql : talliesSql);
        if (!rows) return std::unexpected(rows.error());
        if (byTable)
            rows->bind(1, *scope.table);
        else
            rows->bind(1, shoe);
        Result<bool> row;
        while ((row = rows->step()) && *row)
            tallies[rows->text(0)] =
                HitRecord{rows->text(0), rows->integer(1), rows->integer(2), rows->integer(3), rows->integer(4)};
        if (!row) return std::unexpected(row.error());
        // addShoe adds to what is already there, so the counts are cleared before the roads are
        // read one by one.
        stats.dealt = {};
        auto roads = db.prepare(byTable ? tableRoadsSql : roadsSql);
        if (!roads) return std::unexpected(roads.error());
        if (byTable)
            roads->bind(1, *scope.table);
        else
            roads->bind(1, shoe);
        while ((row = roads->step()) && *row)
            stats::addShoe(stats.dealt, roads->text(0));
        if (!row) return std::unexpected(row.error());
        if (byTable) {
            // If three tables first appear at shoe ids 1, 4 and 9, the one that starts at 9 has
            // two tables before it and ranks 3. A table the file does not know counts all three
            // and ranks 4.
            auto rank = db.prepare(tableRankSql);
            if (!rank) return std::unexpected(rank.error());
            rank->bind(1, *scope.table);
            if (auto ranked = rank->step(); !ranked) return std::unexpected(ranked.error());
            tableRank = static_cast<std::uint64_t>(rank->integer(0));
        }
        return {};
    };
    // The file is read inside the callback, which fills `stats` and `tallies` by reference; what
    // comes back in `pending` is only the part still queued.
    auto pending = readBesidePending(
        [&] { return withReadConnection([&](sqlite::Database& db) { return readTransaction(db, query); }); },
        scope.tableKey, !scope.currentShoeOnly);
    // Asked after the read, so that an archive closed in the meantime shows as off in the test
    // below.
    stats.archive = archiveStatus();
    if (!pending) {
        // Off (or closed meanwhile): no figures, and the state says why.
        if (stats.archive.state != WriterState::Off) return std::unexpected(pending.error());
        // The lambda may have filled some figures before it failed; they are dropped so that an
        // archive that is off shows zeros, not a part of the sums.
        tallies.clear();
        stats.shoes = stats.hands = stats.player = stats.banker = 0;
        stats.dealt = {};
    } else {
        // The turns and hands queued for the file count at once, so that the figures never lag the
        // predictions already answered.
        stats.shoes += pending->shoes;
        stats.hands += pending->hands;
        stats.player += pending->player;
        stats.banker += pending->banker;
        for (const auto& [name, record] : pending->records) {
            // A strategy that has no tally in the file yet gets an empty one here, which is why
            // its name is set as well.
            auto& tally = tallies[name];
            tally.strategy = name;
            tally.predictions += record.predictions;
            tally.hits += record.hits;
            tally.playerPicks += record.playerPicks;
            tally.playerHits += record.playerHits;
        }
    }

    // A name without a tally becomes a record of zeros, so every strategy has its entry.
    auto take = [&](std::string_view name) {
        auto it = tallies.find(name);
        return it != tallies.end() ? it->second : HitRecord{std::string(name), 0, 0};
    };
    // This order and number are a promise to encodeStatistics, which pairs these records with the
    // verdicts by index.
    for (const auto& strategy : engine::strategies)
        stats.strategies.push_back(take(strategy.displayName));
    stats.overall = take(overallName);
    stats.alwaysBanker = take(alwaysBankerName);
    // The rank matters for one table's view alone; the current shoe and all tables have rates of
    // their own.
    stats.verdictErrorRate = scope.currentShoeOnly ? stats::shoeErrorRate
                             : byTable             ? stats::tableErrorRate(tableRank)
                                                   : stats::allTablesErrorRate();
    // The current shoe gets an error rate of 0 for the fairness check.
    stats.fairnessErrorRate = scope.currentShoeOnly ? 0 : stats::fairnessViewErrorRate(!byTable, tableRank);
    return stats;
}

std::string encodeStatistics(const Statistics& stats) {
    json::Writer w;
    w.beginObject();
    w.key("shoes").value(stats.shoes);
    w.key("hands").value(stats.hands);
    w.key("player").value(stats.player);
    w.key("banker").value(stats.banker);
    std::array<stats::PairedCounts, stats::familySize> family{};
    // Needs one record for each strategy, as readStatistics leaves them; an empty Statistics would
    // be read past its end.
    for (std::size_t i = 0; i < engine::strategies.size(); ++i)
        family[i] = pairedCounts(stats.strategies[i]);
    family.back() = pairedCounts(stats.overall);
    // The family is judged in one call because its members share one error rate. The verdicts are
    // read back by the same places, with the overall pick last.
    const auto verdicts = stats::judgeFamily(family, stats.verdictErrorRate);
    w.key("strategies").beginArray();
    for (std::size_t i = 0; i < stats.strategies.size(); ++i)
        writeRecord(w, stats.strategies[i], verdicts[i]);
    w.endArray();
    w.key("overall");
    writeRecord(w, stats.overall, verdicts.back());
    w.key("alwaysBanker");
    // Always-Banker is the baseline, so it stands outside the family and takes no place in its
    // verdicts.
    writeRecord(w, stats.alwaysBanker, stats::baselineVersusItself(static_cast<std::uint64_t>(stats.alwaysBanker.predictions)));
    w.key("verdictMeaning").value(stats::verdictMeaning(stats.verdictErrorRate));
    writeFairness(w, stats::judgeFairness(stats.dealt, stats.fairnessErrorRate));
    w.key("archive").beginObject();
    // Any state other than Ok and Retrying is written as "off".
    w.key("state").value(stats.archive.state == WriterState::Ok         ? "ok"
                         : stats.archive.state == WriterState::Retrying ? "retrying"
                                                                        : "off");
    w.key("pendingTurns").value(stats.archive.pendingTurns);
    w.key("lastError").value(stats.archive.lastError);
    w.endObject();
    w.endObject();
    return w.take() + "\n";
}

} // namespace orvane::archive
