#include "archive/archive.hpp"
#include "archive/identity.hpp"
#include "archive/schema.hpp"
#include "archive/stats.hpp"
#include "archive/store.hpp"

#include "base/log.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using namespace orvane;
using namespace orvane::archive;
namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

namespace {

fs::path freshFolder(const std::string& name) {
    fs::path dir = fs::path(std::getenv("TMPDIR")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string text(sqlite::Database& db, const char* sql) {
    auto v = db.queryText(sql);
    EXPECT_TRUE(v) << sql;
    return v ? v->value_or("") : "";
}

const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

// The shoe the writer's rule files a road in when it is the first reading after a start.
std::optional<std::int64_t> shoeFor(ShoeWriter& writer, const Outcomes& road, const std::string& source) {
    ShoeState state;
    auto applied = applyRoad(writer, state, road, true, source, now);
    EXPECT_TRUE(applied) << (applied ? "" : applied.error().message);
    if (!applied || state.shoe == 0) return std::nullopt;
    return state.shoe;
}

} // namespace

TEST(ArchiveFile, IsCreatedInWalModeAtTheCurrentVersion) {
    const auto dir = freshFolder("archive-new");
    const auto path = dir / "nested" / "orvane.db";
    auto db = openArchiveFile(path, now);
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(text(*db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(text(*db, "PRAGMA user_version"), std::to_string(schemaVersion));
    EXPECT_EQ(text(*db, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table'"
                        " ORDER BY name)"),
              "predictions,shoes,tallies");
}

TEST(ArchiveFile, ADamagedFileIsMovedAsideAndANewOneStarted) {
    const auto dir = freshFolder("archive-damaged");
    const auto path = dir / "orvane.db";
    const std::string garbage(8192, 'x');
    writeFile(path, garbage);
    log::Capture logs;
    auto db = openArchiveFile(path, now);
    ASSERT_TRUE(db) << db.error().message;
    const auto aside = dir / "orvane.db.damaged-20270115T080000Z";
    EXPECT_EQ(readFile(aside), garbage) << "the damaged file is kept as it was";
    EXPECT_EQ(text(*db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(logs.lines(),
              std::vector<std::string>{"[ARCHIVE] Archive " + path.string() +
                                       " is damaged (cannot prepare statement: file is not a database); moved it to " +
                                       aside.string() + " and started a new one"});
}

TEST(ArchiveFile, FoldersThatCannotBeWrittenAndNewerFilesLeaveTheArchiveOff) {
    const auto dir = freshFolder("archive-off");
    writeFile(dir / "a-file", "");
    auto blocked = openArchiveFile(dir / "a-file" / "orvane.db", now);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, OpenFailure::Unwritable);
    EXPECT_EQ(blocked.error().message, "cannot create " + (dir / "a-file").string() + ": Not a directory");

    {
        auto db = sqlite::Database::open(dir / "newer.db");
        ASSERT_TRUE(db && db->exec("PRAGMA user_version = 7"));
    }
    auto newer = openArchiveFile(dir / "newer.db", now);
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().kind, OpenFailure::TooNew);
    EXPECT_EQ(newer.error().message, "schema version 7 is newer than this build's " + std::to_string(schemaVersion));
    EXPECT_TRUE(fs::exists(dir / "newer.db")) << "a newer file is left alone";

    // Permissions bind everyone but the administrator.
    if (geteuid() != 0) {
        fs::create_directories(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(openArchiveFile(dir / "locked" / "orvane.db", now));
        fs::permissions(dir / "locked", fs::perms::owner_all);
    }

    log::Capture logs;
    EXPECT_FALSE(openArchive(dir / "a-file" / "orvane.db"));
    EXPECT_FALSE(archiveIsOn());
    recordRoad(TableKey{}, "PB", true, "http://t/");
    flushArchive(); // returns at once: nothing is written while the archive is off
    EXPECT_EQ(logs.lines(),
              std::vector<std::string>{"[ARCHIVE] The archive is off: " + (dir / "a-file" / "orvane.db").string() +
                                       ": cannot create " + (dir / "a-file").string() + ": Not a directory"});
}

TEST(ArchiveStore, KeepsTheFirstScoredValueOfATurnAndContinuesAShoeThatGoesOn) {
    const auto dir = freshFolder("archive-store");
    auto db = openArchiveFile(dir / "orvane.db", now);
    ASSERT_TRUE(db);
    auto writer = ShoeWriter::prepare(*db);
    ASSERT_TRUE(writer);

    auto first = shoeFor(*writer, "PBBPBPPBBBP", "http://site/table/1");
    ASSERT_TRUE(first);
    const ScoredTurn turn{11, "Player", {{"a", 0.7, "Player", true}, {"b", 0.2, "Banker", false}}};
    ASSERT_TRUE(writer->addTurn(*first, turn));
    ScoredTurn again = turn;
    again.predictions = {{"a", 0.1, "Banker", false}, {"b", 0.2, "Banker", false}, {"c", 0.9, "Player", true}};
    ASSERT_TRUE(writer->addTurn(*first, again));
    // A row per (turn, strategy): what was kept stays, a strategy that had no row yet gets one. The
    // first turn's strategies lean one each way, so its overall pick names no side and has no row; the
    // second one's does.
    EXPECT_EQ(text(*db, "SELECT group_concat(strategy || '=' || player, ' ') FROM predictions"),
              "a=0.7 b=0.2 c=0.9 최종 추천=0.346153846153846");
    // Per record: predictions/hits, then the Player picks and their hits, where it parts from Banker.
    EXPECT_EQ(text(*db, "SELECT group_concat(strategy || ':' || predictions || '/' || hits || ' ' || player_picks"
                        " || '/' || player_hits, ' ') FROM (SELECT * FROM tallies WHERE shoe = 1 ORDER BY strategy)"),
              "a:1/1 1/1 b:1/0 0/0 c:1/1 1/1 최종 추천:1/0 0/0 항상 뱅커:1/0 0/0");
    // A turn on which the card showed no side (level averages and votes) is not scored for the
    // overall pick, and always-Banker is left out of it with it.
    const ScoredTurn even{12, "Banker", {{"a", 0.6, "Player", false}, {"b", 0.4, "Banker", true}}};
    ASSERT_TRUE(writer->addTurn(*first, even));
    EXPECT_EQ(text(*db, "SELECT group_concat(strategy || ':' || predictions, ' ') FROM"
                        " (SELECT * FROM tallies WHERE shoe = 0 ORDER BY strategy)"),
              "a:2 b:2 c:1 최종 추천:1 항상 뱅커:1");

    // The service started again in the middle of the shoe: the road read begins with its hands.
    auto continued = shoeFor(*writer, "PBBPBPPBBBPBB", "http://site/table/1");
    ASSERT_TRUE(continued);
    EXPECT_EQ(*continued, *first);
    auto other = shoeFor(*writer, "BBBPBPPBBBP", "http://site/table/1");
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *first);
    EXPECT_EQ(text(*db, "SELECT group_concat(id || ':' || outcomes, ' ') FROM shoes"), "1:PBBPBPPBBBPBB 2:BBBPBPPBBBP");

    // An archive from before the Player-pick counts gets them from its kept turns.
    const char* counts = "SELECT group_concat(shoe || strategy || ':' || player_picks || '/' || player_hits, ' ')"
                               " FROM (SELECT * FROM tallies ORDER BY shoe, strategy)";
    const std::string before = text(*db, counts);
    ASSERT_TRUE(db->exec("ALTER TABLE tallies DROP COLUMN player_picks; ALTER TABLE tallies DROP COLUMN player_hits;"
                         " ALTER TABLE shoes DROP COLUMN dealt; PRAGMA user_version = 2"));
    auto reopened = openArchiveFile(dir / "orvane.db", now);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(text(*reopened, "PRAGMA user_version"), std::to_string(schemaVersion));
    EXPECT_EQ(text(*reopened, counts), before);
    EXPECT_EQ(before, "0a:2/1 0b:0/0 0c:1/1 0최종 추천:0/0 0항상 뱅커:0/0 1a:2/1 1b:0/0 1c:1/1 1최종 추천:0/0 1항상 뱅커:0/0");
}

// Up to version 3 the second table on an address was filed as "<address>#2": its shoes go under the name
// that table has now, and the first table's stay apart from them.
TEST(ArchiveFile, TablesFiledUnderAFragmentShapedNameTakeTheirNameNow) {
    const auto dir = freshFolder("archive-numbered-tables");
    {
        auto db = openArchiveFile(dir / "orvane.db", now);
        ASSERT_TRUE(db) << db.error().message;
        auto writer = ShoeWriter::prepare(*db);
        ASSERT_TRUE(writer);
        for (const char* table : {"http://site/table/1", "http://site/table/1#2", "http://site/table/1#12",
                                  "http://site/table/1#2"})
            ASSERT_TRUE(writer->insertShoe("PBBPBPPBBBPB", "http://site/table/1?x=1", now, table));
        ASSERT_TRUE(db->exec("ALTER TABLE shoes DROP COLUMN dealt; PRAGMA user_version = 3"));
    }
    auto db = openArchiveFile(dir / "orvane.db", now);
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ(text(*db, "SELECT group_concat(table_url, '|') FROM (SELECT table_url FROM shoes ORDER BY id)"),
              "http://site/table/1|http://site/table/1 (2)|http://site/table/1 (12)|http://site/table/1 (2)");
    EXPECT_EQ(text(*db, "PRAGMA user_version"), std::to_string(schemaVersion));
}

// The card's rule: each prediction's larger side adds its value and a vote; as many votes each way, no
// pick; otherwise the averages over every prediction decide, then the votes.
TEST(OverallPick, IsTheCardsPickAndNoneWhenTheCardShowsNoSide) {
    struct Case {
        std::vector<double> players;
        const char* actual;
        const char* predicted; // nullptr: no pick
        bool correct;
    };
    const Case cases[] = {
        {{0.6, 0.7, 0.45}, "Player", "Player", true}, // two votes to one
        {{0.6, 0.45}, "Player", nullptr, false},       // one vote each, whatever the averages (0.3 and 0.275)
        {{0.6, 0.4}, "Banker", nullptr, false},        // 0.3 and 0.3, one vote each
        {{0.3, 0.49, 0.2}, "Player", "Banker", false},
        {{0.5, 0.5, 0.0}, "Banker", "Player", false}, // 1/3 each; an even 0.5 votes Player: two votes to one
        {{}, "Banker", nullptr, false},
    };
    for (const auto& c : cases) {
        ScoredTurn turn{12, c.actual, {}};
        for (double p : c.players)
            turn.predictions.push_back({"s", p, p < 0.5 ? "Banker" : "Player", false});
        auto pick = overallPick(turn);
        ASSERT_EQ(pick.has_value(), c.predicted != nullptr);
        if (!pick) continue;
        EXPECT_EQ(pick->strategy, "최종 추천");
        EXPECT_EQ(pick->predicted, c.predicted);
        EXPECT_EQ(pick->correct, c.correct);
    }
}

// A file of the first version, where reading table 1 again after table 2 opened a second shoe with the
// same hands: the migration folds it into the first, keeps the first scored value of each turn and
// counts again from the rows; a shoe seen too long after, or of another table, stays apart.
TEST(ArchiveFile, TheMigrationFoldsShoesTheOldRuleSplit) {
    const auto dir = freshFolder("archive-migrate");
    const auto path = dir / "orvane.db";
    {
        auto db = sqlite::Database::open(path);
        ASSERT_TRUE(db);
        auto made = db->exec(R"(
            CREATE TABLE shoes (id INTEGER PRIMARY KEY, started TEXT NOT NULL, last_seen TEXT NOT NULL,
                source TEXT NOT NULL, outcomes TEXT NOT NULL DEFAULT '');
            CREATE TABLE predictions (shoe INTEGER NOT NULL REFERENCES shoes(id), turn INTEGER NOT NULL,
                position INTEGER NOT NULL, strategy TEXT NOT NULL, player REAL NOT NULL, predicted TEXT NOT NULL,
                actual TEXT NOT NULL, correct INTEGER NOT NULL, PRIMARY KEY (shoe, turn, position)) WITHOUT ROWID;
            CREATE TABLE tallies (shoe INTEGER NOT NULL, strategy TEXT NOT NULL, predictions INTEGER NOT NULL,
                hits INTEGER NOT NULL, PRIMARY KEY (shoe, strategy)) WITHOUT ROWID;
            INSERT INTO shoes VALUES
                (1, '2026-12-15T10:00:00Z', '2026-12-15T10:10:00Z', 'http://t/table/1?s=a', 'PBBPBPPBBBPB'),
                (2, '2026-12-15T10:11:00Z', '2026-12-15T10:15:00Z', 'http://t/table/2', 'BBBBBBBBBBB'),
                (3, '2026-12-15T10:20:00Z', '2026-12-15T10:30:00Z', 'http://t/table/1?s=b#x', 'PBBPBPPBBBPBPP'),
                (4, '2026-12-16T00:31:00Z', '2026-12-16T00:40:00Z', 'http://t/table/1', 'PBBPBPPBBBPBPPB');
            INSERT INTO predictions VALUES
                (1, 11, 0, '최종 추천', 0.7, 'Player', 'Player', 1), (1, 11, 1, 'a', 0.7, 'Player', 'Player', 1),
                (1, 12, 0, '최종 추천', 0.7, 'Player', 'Banker', 0), (1, 12, 1, 'a', 0.7, 'Player', 'Banker', 0),
                (2, 11, 0, '최종 추천', 0.2, 'Banker', 'Banker', 1), (2, 11, 1, 'a', 0.2, 'Banker', 'Banker', 1),
                (3, 11, 0, '최종 추천', 0.1, 'Banker', 'Player', 0), (3, 11, 1, 'a', 0.1, 'Banker', 'Player', 0),
                (3, 12, 0, '최종 추천', 0.7, 'Player', 'Banker', 0), (3, 12, 1, 'a', 0.7, 'Player', 'Banker', 0),
                (3, 13, 0, '최종 추천', 0.7, 'Player', 'Player', 1), (3, 13, 1, 'a', 0.7, 'Player', 'Player', 1),
                (4, 11, 0, '최종 추천', 0.7, 'Player', 'Player', 1), (4, 11, 1, 'a', 0.7, 'Player', 'Player', 1);
            INSERT INTO tallies VALUES (0, 'a', 7, 4);
            PRAGMA user_version = 1;)");
        ASSERT_TRUE(made) << made.error().message;
    }
    auto db = openArchiveFile(path, now);
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ(text(*db, "PRAGMA user_version"), std::to_string(schemaVersion));
    EXPECT_EQ(
        text(*db, "SELECT group_concat(id || ' ' || table_url || ' ' || outcomes, ' | ') FROM shoes"),
        "1 http://t/table/1 PBBPBPPBBBPBPP | 2 http://t/table/2 BBBBBBBBBBB | 4 http://t/table/1 PBBPBPPBBBPBPPB");
    EXPECT_EQ(text(*db, "SELECT group_concat(shoe || ':' || turn || '=' || player, ' ') FROM"
                        " (SELECT * FROM predictions WHERE strategy = 'a' ORDER BY shoe, turn)"),
              "1:11=0.7 1:12=0.7 1:13=0.7 2:11=0.2 4:11=0.7");
    EXPECT_EQ(text(*db, "SELECT group_concat(shoe || ' ' || strategy || ' ' || predictions || '/' || hits, ', ') FROM"
                        " (SELECT * FROM tallies ORDER BY shoe, strategy)"),
              "0 a 5/4, 0 최종 추천 5/4, 0 항상 뱅커 5/2, 1 a 3/2, 1 최종 추천 3/2, 1 항상 뱅커 3/1, "
              "2 a 1/1, 2 최종 추천 1/1, 2 항상 뱅커 1/1, 4 a 1/1, 4 최종 추천 1/1, 4 항상 뱅커 1/0");
    EXPECT_EQ(text(*db, "PRAGMA integrity_check"), "ok");
}

// The identity rule at the writer: a road continues a shoe of its table seen in the last 12 hours when
// one's hands begin with the other's.
TEST(ArchiveStore, FindsTheShoeOfTheSameTableWithinTwelveHours) {
    const auto dir = freshFolder("archive-find");
    auto db = openArchiveFile(dir / "orvane.db", now);
    ASSERT_TRUE(db);
    auto writer = ShoeWriter::prepare(*db);
    ASSERT_TRUE(writer);
    const std::string table = "http://site/table/1";
    ASSERT_EQ(shoeFor(*writer, "PBBPB", table + "?a=1"), 1);
    ASSERT_EQ(shoeFor(*writer, "BBB", "http://site/table/2"), 2);
    struct Case {
        std::string table;
        std::string road;
        std::chrono::hours later;
        std::int64_t found; // 0: none
    };
    const Case cases[] = {
        {table, "PBBPBPP", std::chrono::hours(0), 1},
        {table, "PBB", std::chrono::hours(0), 1},
        {table, "PBBPBPP", std::chrono::hours(11), 1},
        {table, "PBBPBPP", std::chrono::hours(13), 0},
        {table, "PBP", std::chrono::hours(0), 0},
        {"http://site/table/2", "PBBPB", std::chrono::hours(0), 0},
        {"http://site/table/2", "BBBB", std::chrono::hours(0), 2},
    };
    for (const auto& c : cases) {
        auto found = writer->findShoe(c.table, c.road, now + c.later);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found ? (*found)->shoe : 0, c.found) << c.table << " " << c.road << " +" << c.later.count() << "h";
    }
}
