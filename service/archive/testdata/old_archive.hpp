#pragma once

// Archive files of earlier schema versions, as a long-used service would have left them: `shoes` shoes
// of 60 scored turns each at seven tables, each shoe more than 12 hours after the one before, so that
// none continues another. Made with SQL alone, so that a thousand shoes take a second, not minutes.
#include "archive/schema.hpp"
#include "archive/sqlite_db.hpp"

#include <chrono>
#include <filesystem>
#include <string>

namespace orvane::archive::old_files {

inline std::string generated(int shoes) {
    return "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + std::to_string(shoes) +
           "),"
           " t(turn) AS (SELECT 11 UNION ALL SELECT turn + 1 FROM t WHERE turn < 70),"
           " k(position, strategy) AS (VALUES (0, '최종 추천'), (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e'),"
           " (6, 'f')),"
           " rows AS (SELECT i, turn, position, strategy, 0.3 + 0.1 * ((i + turn + position) % 5) AS player,"
           " CASE WHEN (i + turn + position) % 5 >= 2 THEN 'Player' ELSE 'Banker' END AS predicted,"
           " CASE WHEN (i * turn) % 3 = 0 THEN 'Player' ELSE 'Banker' END AS actual FROM s, t, k)"
           " INSERT INTO predictions (shoe, turn, position, strategy, player, predicted, actual, correct)"
           " SELECT i, turn, position, strategy, player, predicted, actual, predicted = actual FROM rows;"
           "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
           std::to_string(shoes) +
           ")"
           " INSERT INTO shoes (id, started, last_seen, source, outcomes)"
           " SELECT i, strftime('%Y-%m-%dT%H:%M:%SZ', 1700000000 + i * 50000, 'unixepoch'),"
           " strftime('%Y-%m-%dT%H:%M:%SZ', 1700003600 + i * 50000, 'unixepoch'),"
           " 'http://t/table/' || (i % 7) || '?s=' || i,"
           " substr('PBBPBPPBBBPBPPBBPBPBBPPBPBBBPPBPBPBBPPBBPBPBPPBBPBBPBPPBPBBPBPPBBPBPBB', 1 + i % 3, 68) FROM s;";
}

// The figures every tally row must hold for the generated rows, counted from them directly.
inline constexpr const char* expectedTallies = R"(
    CREATE TEMP TABLE expected AS
        SELECT shoe, strategy, count(*) AS predictions, sum(correct) AS hits,
            sum(predicted = 'Player') AS player_picks, sum(predicted = 'Player' AND correct) AS player_hits
        FROM predictions GROUP BY shoe, strategy
        UNION ALL
        SELECT shoe, '항상 뱅커', count(*), sum(actual = 'Banker'), 0, 0 FROM predictions WHERE position = 0
        GROUP BY shoe;
    INSERT INTO temp.expected SELECT 0, strategy, sum(predictions), sum(hits), sum(player_picks), sum(player_hits)
        FROM temp.expected GROUP BY strategy;)";

// The tallies as one text, in order.
inline constexpr const char* talliesText =
    "SELECT group_concat(shoe || ' ' || strategy || ' ' || predictions || '/' || hits || ' ' || player_picks || '/'"
    " || player_hits, ', ') FROM (SELECT * FROM tallies ORDER BY shoe, strategy)";

// A file of schema version 2: shoes of their tables and one row per (shoe, turn, strategy), tallies
// without the Player-pick counts. Answers the tallies the migrated file must hold.
inline Result<std::string> makeVersion2(const std::filesystem::path& path, int shoes) {
    {
        auto made = openArchiveFile(path, std::chrono::system_clock::now());
        if (!made) return fail(made.error().message);
    }
    auto db = sqlite::Database::open(path);
    if (!db) return std::unexpected(db.error());
    auto done = db->exec("BEGIN;" + generated(shoes) +
                         "UPDATE shoes SET table_url = substr(source, 1, instr(source, '?') - 1);" +
                         expectedTallies +
                         "INSERT INTO tallies SELECT * FROM temp.expected; DROP TABLE temp.expected; COMMIT;");
    if (!done) return std::unexpected(done.error());
    auto expected = db->queryText(talliesText);
    if (!expected) return std::unexpected(expected.error());
    done = db->exec("ALTER TABLE tallies DROP COLUMN player_picks; ALTER TABLE tallies DROP COLUMN player_hits;"
                    " ALTER TABLE shoes DROP COLUMN dealt; PRAGMA user_version = 2;");
    if (!done) return std::unexpected(done.error());
    return expected->value_or("");
}

// A file of schema version 1: shoes without tables, one row per (shoe, turn, position), tallies of the
// shoes together only. Answers the tallies the migrated file must hold.
inline Result<std::string> makeVersion1(const std::filesystem::path& path, int shoes) {
    auto db = sqlite::Database::open(path);
    if (!db) return std::unexpected(db.error());
    auto done = db->exec(std::string(R"(
        BEGIN;
        CREATE TABLE shoes (id INTEGER PRIMARY KEY, started TEXT NOT NULL, last_seen TEXT NOT NULL,
            source TEXT NOT NULL, outcomes TEXT NOT NULL DEFAULT '');
        CREATE TABLE predictions (shoe INTEGER NOT NULL REFERENCES shoes(id), turn INTEGER NOT NULL,
            position INTEGER NOT NULL, strategy TEXT NOT NULL, player REAL NOT NULL, predicted TEXT NOT NULL,
            actual TEXT NOT NULL, correct INTEGER NOT NULL, PRIMARY KEY (shoe, turn, position)) WITHOUT ROWID;
        CREATE TABLE tallies (shoe INTEGER NOT NULL, strategy TEXT NOT NULL, predictions INTEGER NOT NULL,
            hits INTEGER NOT NULL, PRIMARY KEY (shoe, strategy)) WITHOUT ROWID;)") +
                         generated(shoes) + expectedTallies +
                         "INSERT INTO tallies SELECT shoe, strategy, predictions, hits FROM temp.expected"
                         " WHERE shoe = 0;");
    if (!done) return std::unexpected(done.error());
    auto expected = db->queryText("SELECT group_concat(shoe || ' ' || strategy || ' ' || predictions || '/' || hits"
                                  " || ' ' || player_picks || '/' || player_hits, ', ') FROM"
                                  " (SELECT * FROM temp.expected ORDER BY shoe, strategy)");
    if (!expected) return std::unexpected(expected.error());
    done = db->exec("DROP TABLE temp.expected; PRAGMA user_version = 1; COMMIT;");
    if (!done) return std::unexpected(done.error());
    return expected->value_or("");
}

} // namespace orvane::archive::old_files
