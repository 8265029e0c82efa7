/*
 * Reads archived shoes from the SQLite file, either a page of summaries or one shoe with its
 * turns, and writes both as JSON. listShoes and readShoe each pass a lambda through
 * withReadConnection and readTransaction, and the lambda fills a result captured from outside it.
 * Both leave the tallies to readShoeRecords, which needs the summary's id set first. The encoders
 * work on the finished structs alone and touch no database.
 */
#include "shoes.hpp"

#include "reading.hpp"

#include "base/json_writer.hpp"
#include "engine/strategies.hpp"

#include <algorithm>
#include <chrono>
#include <map>

namespace orvane::archive {

namespace {

// ?1 = 1 keeps one table's shoes (?2); ?3 and ?4 are the first and last day, as the start's first ten
// characters compare.
constexpr const char* shoeMatchSql = " FROM shoes WHERE (?1 = 0 OR table_url = ?2)"
                                 " AND substr(started, 1, 10) BETWEEN ?3 AND ?4";
// A letter is counted by how much shorter the road gets without it: "PBBP" without its P is "BB",
// so 4 - 2 = 2 Player hands. When `dealt` is NULL the whole last expression is NULL, which keeps
// unknown ties apart from zero ties. listShoes reads these columns by position, so their order
// must match it.
constexpr const char* summaryColumns =
    "SELECT id, table_url, source, started, last_seen, length(outcomes),"
    " length(outcomes) - length(replace(outcomes, 'P', '')), length(outcomes) - length(replace(outcomes, 'B', '')),"
    " length(dealt) - length(replace(dealt, 'T', ''))";
constexpr const char* shoeTalliesSql = "SELECT strategy, predictions, hits FROM tallies WHERE shoe = ?1";
// Takes the roads themselves rather than their counts, since readShoe returns them and counts the
// letters from them.
constexpr const char* oneShoeSql =
    "SELECT id, table_url, source, started, last_seen, outcomes, dealt FROM shoes WHERE id = ?1";

// The count and the page query share shoeMatchSql, so both must go through here to match the same
// shoes. Without a table ?1 is 0 and the text in ?2 has no effect.
void bindShoeMatch(sqlite::Statement& s, const ShoeQuery& q) {
    s.bind(1, std::int64_t{q.table.has_value()});
    s.bind(2, std::string_view(q.table ? *q.table : std::string()));
    // Days compare as text, so a missing bound becomes one that sorts before or after every real
    // "YYYY-MM-DD". The temporary strings may end with the statement because bind copies the text.
    s.bind(3, std::string_view(q.fromDay ? *q.fromDay : std::string("0000-00-00")));
    s.bind(4, std::string_view(q.toDay ? *q.toDay : std::string("9999-99-99")));
}

// The shoe's records, the strategies in the strategy table's order.
Result<void> readShoeRecords(sqlite::Statement& tallies, ShoeSummary& shoe) {
    // The transparent comparison lets find take a string_view without building a string.
    std::map<std::string, ShoeRecord, std::less<>> byName;
    tallies.bind(1, shoe.id);
    Result<bool> row;
    while ((row = tallies.step()) && *row)
        byName[tallies.text(0)] = {tallies.text(0), tallies.integer(1), tallies.integer(2)};
    // Done before the error test, so the statement is ready for the next shoe whichever way the
    // loop ended.
    tallies.reset();
    if (!row) return std::unexpected(row.error());
    // A name with no row gives a record of zero predictions and hits, so the list has an entry for
    // each strategy even when it predicted nothing on this shoe.
    auto take = [&](std::string_view name) {
        auto it = byName.find(name);
        return it != byName.end() ? it->second : ShoeRecord{std::string(name)};
    };
    shoe.strategies.clear();
    for (const auto& strategy : engine::strategies)
        shoe.strategies.push_back(take(strategy.displayName));
    shoe.overall = take(overallName);
    shoe.alwaysBanker = take(alwaysBankerName);
    return {};
}

void writeShoeRecord(json::Writer& w, const ShoeRecord& r) {
    w.beginObject();
    w.key("strategy").value(r.strategy);
    w.key("predictions").value(r.predictions);
    w.key("hits").value(r.hits);
    // 0 / 0 would be NaN, which JSON cannot hold; null also keeps "never predicted" apart from a
    // rate of 0.
    if (r.predictions == 0)
        w.key("hitRate").null();
    else
        w.key("hitRate").value(static_cast<double>(r.hits) / static_cast<double>(r.predictions));
    w.endObject();
}

// Writes keys into an object the caller has already begun and will end, which lets
// encodeShoeDetail add its own keys after them.
void writeSummaryFields(json::Writer& w, const ShoeSummary& s) {
    w.key("id").value(s.id);
    w.key("table").value(s.table);
    w.key("source").value(s.source);
    w.key("started").value(s.started);
    w.key("lastSeen").value(s.lastSeen);
    w.key("hands").value(s.hands);
    w.key("player").value(s.player);
    w.key("banker").value(s.banker);
    w.key("ties");
    if (s.ties)
        w.value(*s.ties);
    else
        w.null();
    w.key("strategies").beginArray();
    for (const auto& r : s.strategies)
        writeShoeRecord(w, r);
    w.endArray();
    w.key("overall");
    writeShoeRecord(w, s.overall);
    w.key("alwaysBanker");
    writeShoeRecord(w, s.alwaysBanker);
}

// `player` stays the Player probability when the predicted side is Banker; the separate `banker`
// figure is not written.
void writePrediction(json::Writer& w, const ScoredPrediction& p) {
    w.beginObject();
    w.key("strategy").value(p.strategy);
    w.key("player").value(p.player);
    w.key("predicted").value(p.predicted);
    w.key("correct").value(p.correct);
    w.endObject();
}

// The rows of a shoe's predictions gathered by turn, the overall pick set apart.
std::vector<ShoeTurn> turnsOf(const std::vector<ExportedPrediction>& rows) {
    std::vector<ShoeTurn> turns;
    for (const auto& row : rows) {
        // Only the last turn is compared, so the rows of one turn must be next to each other:
        // turns 1, 1, 2 give two entries, but 1, 2, 1 would give three. The outcome is taken from
        // the first row of each turn.
        if (turns.empty() || turns.back().turn != row.turn) turns.push_back({row.turn, row.actual, {}, {}});
        if (row.prediction.strategy == overallName)
            turns.back().overall = row.prediction;
        else
            turns.back().predictions.push_back(row.prediction);
    }
    return turns;
}

} // namespace

bool isDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    int y = 0, m = 0, d = 0;
    // All eight places must be digits before std::stoi sees them: it would accept a leading sign
    // or space and throw on letters.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return false;
    y = std::stoi(std::string(text.substr(0, 4)));
    m = std::stoi(std::string(text.substr(5, 2)));
    d = std::stoi(std::string(text.substr(8, 2)));
    // The calendar has the last word: "2024-02-29" is a day, while "2023-02-29" and "2024-13-01"
    // have the right shape but are not.
    return std::chrono::year_month_day(std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                       std::chrono::day(static_cast<unsigned>(d)))
        .ok();
}

Result<ShoePage> listShoes(const ShoeQuery& query) {
    ShoePage page{query.page, query.perPage, 0, {}};
    auto read = [&](sqlite::Database& db) -> Result<void> {
        // The page lives outside the lambda, so it is emptied first; a second run would otherwise
        // append to the first one's shoes.
        page.shoes.clear();
        auto count = db.prepare(std::string("SELECT count(*)") + shoeMatchSql);
        if (!count) return std::unexpected(count.error());
        bindShoeMatch(*count, query);
        // count(*) gives one row even when nothing matches, so only a failure needs testing.
        if (auto row = count->step(); !row) return std::unexpected(row.error());
        page.total = count->integer(0);

        // A page past the last one comes back with no shoes, while the total still tells how many
        // match.
        auto rows = db.prepare(std::string(summaryColumns) + shoeMatchSql + " ORDER BY id DESC LIMIT ?5 OFFSET ?6");
        if (!rows) return std::unexpected(rows.error());
        bindShoeMatch(*rows, query);
        // Pages count from 1: page 3 at 50 a page skips (3 - 1) * 50 = 100 shoes, and page 1 skips
        // none.
        rows->bind(5, query.perPage).bind(6, (query.page - 1) * query.perPage);
        // Prepared once and run again for each shoe of the page, while the outer statement stays
        // on its row.
        auto tallies = db.prepare(shoeTalliesSql);
        if (!tallies) return std::unexpected(tallies.error());
        Result<bool> row;
        while ((row = rows->step()) && *row) {
            ShoeSummary s{rows->integer(0), rows->text(1), rows->text(2), rows->text(3), rows->text(4),
                          rows->integer(5), rows->integer(6), rows->integer(7), {}, {}, {}, {}};
            if (!rows->isNull(8)) s.ties = rows->integer(8);
            if (auto records = readShoeRecords(*tallies, s); !records) return records;
            page.shoes.push_back(std::move(s));
        }
        // The loop ends both at the last row and on a failure; only here are the two told apart,
        // so that a half-read page is not returned as whole.
        if (!row) return std::unexpected(row.error());
        return {};
    };
    auto done = withReadConnection([&](sqlite::Database& db) { return readTransaction(db, read); });
    if (!done) return std::unexpected(done.error());
    return page;
}

Result<std::optional<ShoeDetail>> readShoe(std::int64_t id) {
    std::optional<ShoeDetail> found;
    auto read = [&](sqlite::Database& db) -> Result<void> {
        found.reset();
        auto shoe = db.prepare(oneShoeSql);
        if (!shoe) return std::unexpected(shoe.error());
        shoe->bind(1, id);
        auto row = shoe->step();
        if (!row) return std::unexpected(row.error());
        // An unknown id is a success with `found` left empty, so the caller can tell it from a
        // file that could not be read.
        if (!*row) return {};
        ShoeDetail d;
        // Read before the summary is built, because the summary's counts are taken from this
        // string.
        d.hands = shoe->text(5);
        if (!shoe->isNull(6)) d.dealt = shoe->text(6);
        d.summary = {shoe->integer(0), shoe->text(1), shoe->text(2), shoe->text(3), shoe->text(4),
                     static_cast<std::int64_t>(d.hands.size()), std::ranges::count(d.hands, 'P'),
                     std::ranges::count(d.hands, 'B'), {}, {}, {}, {}};
        // Without `dealt` the ties stay unset. The hands cannot supply them: they hold the wins
        // alone.
        if (d.dealt) d.summary.ties = std::ranges::count(*d.dealt, 'T');
        auto tallies = db.prepare(shoeTalliesSql);
        if (!tallies) return std::unexpected(tallies.error());
        if (auto records = readShoeRecords(*tallies, d.summary); !records) return records;
        auto predictions = prepareShoePredictions(db);
        if (!predictions) return std::unexpected(predictions.error());
        auto rows = predictionsOf(*predictions, id);
        if (!rows) return std::unexpected(rows.error());
        d.turns = turnsOf(*rows);
        // Set last, so `found` never holds a shoe whose records or turns are still to be read.
        found = std::move(d);
        return {};
    };
    auto done = withReadConnection([&](sqlite::Database& db) { return readTransaction(db, read); });
    if (!done) return std::unexpected(done.error());
    return found;
}

std::string encodeShoePage(const ShoePage& page) {
    json::Writer w;
    w.beginObject();
    w.key("page").value(page.page);
    w.key("perPage").value(page.perPage);
    w.key("total").value(page.total);
    w.key("shoes").beginArray();
    for (const auto& s : page.shoes) {
        w.beginObject();
        writeSummaryFields(w, s);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.take() + "\n";
}

Result<std::string> encodeShoeDetail(const ShoeDetail& shoe) {
    json::Writer w;
    w.beginObject();
    writeSummaryFields(w, shoe.summary);
    w.key("outcomes").value(shoe.hands);
    w.key("dealt");
    if (shoe.dealt)
        w.value(*shoe.dealt);
    else
        w.null();
    w.key("turns").beginArray();
    for (const auto& t : shoe.turns) {
        w.beginObject();
        w.key("turn").value(t.turn);
        w.key("actual").value(t.actual);
        w.key("predictions").beginArray();
        for (const auto& p : t.predictions)
            writePrediction(w, p);
        w.endArray();
        w.key("overall");
        if (t.overall)
            writePrediction(w, *t.overall);
        else
            w.null();
        w.endObject();
    }
    w.endArray();
    w.endObject();
    // Asked once, after everything is written, because the predictions' probabilities come from
    // the file as they are. The text is taken only when the writer accepted every number.
    if (!w.ok()) return fail("the archive holds a number that JSON cannot carry");
    return w.take() + "\n";
}

} // namespace orvane::archive
