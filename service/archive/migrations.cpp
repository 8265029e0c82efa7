#include "migrations.hpp"

#include "records.hpp"
#include "store.hpp"
#include "time_text.hpp"

#include "reader/tables.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::archive {

namespace {

constexpr const char* createVersion1 = R"(
    CREATE TABLE shoes (
        id INTEGER PRIMARY KEY,
        started TEXT NOT NULL,
        last_seen TEXT NOT NULL,
        source TEXT NOT NULL,
        outcomes TEXT NOT NULL DEFAULT ''
    );
    CREATE TABLE predictions (
        shoe INTEGER NOT NULL REFERENCES shoes(id),
        turn INTEGER NOT NULL,
        position INTEGER NOT NULL,
        strategy TEXT NOT NULL,
        player REAL NOT NULL,
        predicted TEXT NOT NULL,
        actual TEXT NOT NULL,
        correct INTEGER NOT NULL,
        PRIMARY KEY (shoe, turn, position)
    ) WITHOUT ROWID;
    -- Hits per shoe and strategy as the scored turns come in; shoe 0 sums every shoe.
    CREATE TABLE tallies (
        shoe INTEGER NOT NULL,
        strategy TEXT NOT NULL,
        predictions INTEGER NOT NULL,
        hits INTEGER NOT NULL,
        PRIMARY KEY (shoe, strategy)
    ) WITHOUT ROWID;)";

// A shoe belongs to its table, and a (shoe, turn, strategy) row can exist once, so that no path can
// count a turn twice.
constexpr const char* reshapeVersion2 = R"(
    ALTER TABLE shoes ADD COLUMN table_url TEXT NOT NULL DEFAULT '';
    CREATE TABLE predictions_by_strategy (
        shoe INTEGER NOT NULL REFERENCES shoes(id),
        turn INTEGER NOT NULL,
        position INTEGER NOT NULL,
        strategy TEXT NOT NULL,
        player REAL NOT NULL,
        predicted TEXT NOT NULL,
        actual TEXT NOT NULL,
        correct INTEGER NOT NULL,
        PRIMARY KEY (shoe, turn, strategy)
    ) WITHOUT ROWID;
    INSERT OR IGNORE INTO predictions_by_strategy SELECT shoe, turn, position, strategy, player, predicted, actual,
        correct FROM predictions ORDER BY shoe, turn, position;
    DROP TABLE predictions;
    ALTER TABLE predictions_by_strategy RENAME TO predictions;
    CREATE INDEX shoes_by_table ON shoes (table_url, last_seen);)";

// The record name is a plain text with no quote in it, so it is written into the statement as it is.
const std::string recountTallies = std::string(R"(
    DELETE FROM tallies;
    INSERT INTO tallies (shoe, strategy, predictions, hits)
        SELECT shoe, strategy, count(*), sum(correct) FROM predictions GROUP BY shoe, strategy;
    INSERT INTO tallies (shoe, strategy, predictions, hits)
        SELECT shoe, ')") + std::string(alwaysBankerName) + R"(', count(*), sum(actual = 'Banker') FROM predictions
        WHERE position = 0 GROUP BY shoe;
    INSERT INTO tallies (shoe, strategy, predictions, hits)
        SELECT 0, strategy, sum(predictions), sum(hits) FROM tallies GROUP BY strategy;)";

// A record parts from always-Banker only on its Player picks; those counts give the paired verdict.
// Filled from the kept turns, counted in one pass over them (a lookup per tally row would read every
// turn once per row).
constexpr const char* addPlayerPicks3 = R"(
    ALTER TABLE tallies ADD COLUMN player_picks INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE tallies ADD COLUMN player_hits INTEGER NOT NULL DEFAULT 0;
    CREATE TEMP TABLE player_counts (shoe INTEGER NOT NULL, strategy TEXT NOT NULL, picks INTEGER NOT NULL,
        hits INTEGER NOT NULL, PRIMARY KEY (shoe, strategy)) WITHOUT ROWID;
    INSERT INTO player_counts SELECT shoe, strategy, count(*), sum(correct = 1) FROM predictions
        WHERE predicted = 'Player' GROUP BY shoe, strategy;
    INSERT INTO player_counts SELECT 0, strategy, sum(picks), sum(hits) FROM player_counts GROUP BY strategy;
    UPDATE tallies SET player_picks = c.picks, player_hits = c.hits FROM player_counts AS c
        WHERE c.shoe = tallies.shoe AND c.strategy = tallies.strategy;
    DROP TABLE player_counts;)";

// Each shoe's letters in the order dealt, ties included ("PTBB"). Shoes kept before hold none: their
// ties are not known, which is not the same as having had none.
constexpr const char* addDealt5 = "ALTER TABLE shoes ADD COLUMN dealt TEXT;";

struct OldShoe {
    std::int64_t id = 0;
    std::string started, lastSeen, table;
    Outcomes hands;
    std::optional<std::chrono::system_clock::time_point> startedAt, lastSeenAt;
};

Result<std::vector<OldShoe>> readShoes(sqlite::Database& db) {
    auto rows = db.prepare("SELECT id, started, last_seen, source, outcomes FROM shoes ORDER BY id");
    if (!rows) return std::unexpected(rows.error());
    std::vector<OldShoe> shoes;
    Result<bool> row;
    while ((row = rows->step()) && *row) {
        OldShoe shoe{rows->integer(0), rows->text(1), rows->text(2), tableOf(rows->text(3)), rows->text(4), {}, {}};
        shoe.startedAt = parseIsoTime(shoe.started);
        shoe.lastSeenAt = parseIsoTime(shoe.lastSeen);
        shoes.push_back(std::move(shoe));
    }
    if (!row) return std::unexpected(row.error());
    return shoes;
}

// The rule before this version continued only the last archived shoe, so a table read again after
// another one, or a reset in the middle of a shoe, opened a second shoe holding the same hands. Such
// a shoe is folded into the earlier one it repeats: same table, started within 12 hours of the
// earlier one's last sighting, hands beginning with the other's. Turns both hold keep the earlier
// shoe's value, which is the one first scored.
Result<void> mergeSplitShoes(sqlite::Database& db) {
    auto shoes = readShoes(db);
    if (!shoes) return std::unexpected(shoes.error());
    auto move = db.prepare("INSERT OR IGNORE INTO predictions SELECT ?1, turn, position, strategy, player, predicted,"
                           " actual, correct FROM predictions WHERE shoe = ?2");
    auto dropRows = db.prepare("DELETE FROM predictions WHERE shoe = ?1");
    auto dropShoe = db.prepare("DELETE FROM shoes WHERE id = ?1");
    auto update = db.prepare("UPDATE shoes SET outcomes = ?2, last_seen = ?3 WHERE id = ?1");
    for (auto* s : {&move, &dropRows, &dropShoe, &update})
        if (!*s) return std::unexpected(s->error());

    // The shoes kept so far, by table: a shoe is only ever folded into one of its own table's.
    std::map<std::string, std::vector<OldShoe>> kept;
    for (auto& shoe : *shoes) {
        auto& ofTable = kept[shoe.table];
        OldShoe* into = nullptr;
        for (auto it = ofTable.rbegin(); it != ofTable.rend() && !into; ++it) {
            if (shoe.startedAt && it->lastSeenAt && *shoe.startedAt - *it->lastSeenAt <= continuationWindow &&
                sameShoeHands(it->hands, shoe.hands))
                into = &*it;
        }
        if (!into) {
            ofTable.push_back(std::move(shoe));
            continue;
        }
        if (shoe.hands.size() > into->hands.size()) into->hands = shoe.hands;
        if (shoe.lastSeen > into->lastSeen) {
            into->lastSeen = shoe.lastSeen;
            into->lastSeenAt = shoe.lastSeenAt;
        }
        move->bind(1, into->id).bind(2, shoe.id);
        dropRows->bind(1, shoe.id);
        dropShoe->bind(1, shoe.id);
        update->bind(1, into->id).bind(2, into->hands).bind(3, into->lastSeen);
        for (auto* s : {&move, &dropRows, &dropShoe, &update})
            if (auto ran = (*s)->run(); !ran) return ran;
    }
    auto setTable = db.prepare("UPDATE shoes SET table_url = ?2 WHERE id = ?1");
    if (!setTable) return std::unexpected(setTable.error());
    for (const auto& [table, ofTable] : kept)
        for (const auto& shoe : ofTable) {
            setTable->bind(1, shoe.id).bind(2, shoe.table);
            if (auto ran = setTable->run(); !ran) return ran;
        }
    return {};
}

// Up to version 3 the n-th table on one address was filed as "<address>#<n>", shaped like a fragment,
// so that the address without its fragment named the first table too. Its shoes go under the name
// the service gives that table now, so the n-th window on the address still finds them.
Result<void> renameNumberedTables(sqlite::Database& db) {
    auto rows = db.prepare("SELECT DISTINCT table_url FROM shoes WHERE instr(table_url, '#') > 0");
    if (!rows) return std::unexpected(rows.error());
    std::vector<std::string> names;
    Result<bool> row;
    while ((row = rows->step()) && *row)
        names.push_back(rows->text(0));
    if (!row) return std::unexpected(row.error());
    auto rename = db.prepare("UPDATE shoes SET table_url = ?2 WHERE table_url = ?1");
    if (!rename) return std::unexpected(rename.error());
    for (const auto& name : names) {
        const auto mark = name.rfind('#');
        const std::string number = name.substr(mark + 1);
        // Addresses were filed without their fragment: a '#' is only ever the service's own suffix.
        if (number.empty() || number.size() > 6 || !std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        rename->bind(1, name).bind(2, road::numberedTableId(name.substr(0, mark), std::stoi(number)));
        if (auto ran = rename->run(); !ran) return ran;
    }
    return {};
}

} // namespace

Result<void> migrateStep(sqlite::Database& db, int from) {
    switch (from) {
    case 0:
        return db.exec(createVersion1);
    case 1:
        if (auto reshaped = db.exec(reshapeVersion2); !reshaped) return reshaped;
        if (auto merged = mergeSplitShoes(db); !merged) return merged;
        return db.exec(recountTallies);
    case 2:
        return db.exec(addPlayerPicks3);
    case 3:
        return renameNumberedTables(db);
    case 4:
        return db.exec(addDealt5);
    default:
        return fail("no migration from schema version " + std::to_string(from));
    }
}

} // namespace orvane::archive
