#include "schema.hpp"

#include "base/log.hpp"
#include "time_text.hpp"

#include <sqlite3.h>

#include <array>
#include <system_error>

namespace orvane::archive {

namespace {

// Each step takes the file from version i to i + 1; steps are only ever added.
constexpr std::array<const char*, schemaVersion> migrations{
    R"(CREATE TABLE shoes (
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
       ) WITHOUT ROWID;)",
    // A record parts from always-Banker only on its Player picks; those counts give the paired
    // verdict. Filled from the kept turns.
    R"(ALTER TABLE tallies ADD COLUMN player_picks INTEGER NOT NULL DEFAULT 0;
       ALTER TABLE tallies ADD COLUMN player_hits INTEGER NOT NULL DEFAULT 0;
       UPDATE tallies SET
           player_picks = (SELECT count(*) FROM predictions p WHERE p.strategy = tallies.strategy
                           AND (tallies.shoe = 0 OR p.shoe = tallies.shoe) AND p.predicted = 'Player'),
           player_hits = (SELECT count(*) FROM predictions p WHERE p.strategy = tallies.strategy
                          AND (tallies.shoe = 0 OR p.shoe = tallies.shoe) AND p.predicted = 'Player'
                          AND p.correct = 1);)",
};

bool isDamage(sqlite3* db) {
    const int code = sqlite3_errcode(db) & 0xFF;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

OpenError unwritable(std::string message) {
    return {OpenFailure::Unwritable, std::move(message)};
}

std::filesystem::path withSuffix(std::filesystem::path p, std::string_view suffix) {
    p += suffix;
    return p;
}

Result<std::filesystem::path> moveAside(const std::filesystem::path& path, std::chrono::system_clock::time_point now) {
    const auto aside = withSuffix(path, ".damaged-" + compactTime(now));
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) return fail("cannot move " + path.string() + " aside: " + ec.message());
    // The journal files belong to the damaged file; a new database must not pick them up.
    for (const char* journal : {"-wal", "-shm", "-journal"}) {
        if (std::filesystem::exists(withSuffix(path, journal), ec))
            std::filesystem::rename(withSuffix(path, journal), withSuffix(aside, journal), ec);
    }
    return aside;
}

enum class Health { Sound, Damaged, Failed };

// quick_check reads every page, so a file that is not a database or has broken pages shows here.
Health checkHealth(sqlite::Database& db, std::string& why) {
    auto check = db.queryText("PRAGMA quick_check");
    if (!check) {
        why = check.error().message;
        return isDamage(db.handle()) ? Health::Damaged : Health::Failed;
    }
    if (check->value_or("") != "ok") {
        why = "integrity check: " + check->value_or("no answer");
        return Health::Damaged;
    }
    return Health::Sound;
}

std::expected<void, OpenError> migrate(sqlite::Database& db) {
    auto version = db.queryInt("PRAGMA user_version");
    if (!version) return std::unexpected(unwritable(version.error().message));
    if (*version > schemaVersion)
        return std::unexpected(OpenError{OpenFailure::TooNew, "schema version " + std::to_string(*version) +
                                                                  " is newer than this build's " +
                                                                  std::to_string(schemaVersion)});
    for (auto v = *version; v < schemaVersion; ++v) {
        sqlite::Transaction transaction(db);
        Result<void> step = transaction.begin();
        if (step) step = db.exec(migrations[static_cast<std::size_t>(v)]);
        if (step) step = db.exec("PRAGMA user_version = " + std::to_string(v + 1));
        if (step) step = transaction.commit();
        if (!step) return std::unexpected(unwritable(step.error().message));
    }
    return {};
}

std::expected<sqlite::Database, OpenError> openOnce(const std::filesystem::path& path, Health& health,
                                                    std::string& why) {
    auto db = sqlite::Database::open(path);
    if (!db) return std::unexpected(unwritable(db.error().message));
    if (sqlite3_db_readonly(db->handle(), "main") == 1) return std::unexpected(unwritable("the file is read-only"));
    health = checkHealth(*db, why);
    if (health != Health::Sound) return std::unexpected(unwritable(why));
    auto mode = db->queryText("PRAGMA journal_mode = WAL");
    if (!mode || mode->value_or("") != "wal")
        return std::unexpected(unwritable(mode ? "WAL mode refused" : mode.error().message));
    // In WAL mode NORMAL loses no committed transaction when the process dies, only on power loss.
    if (auto sync = db->exec("PRAGMA synchronous = NORMAL"); !sync)
        return std::unexpected(unwritable(sync.error().message));
    if (auto migrated = migrate(*db); !migrated) return std::unexpected(migrated.error());
    return std::move(*db);
}

} // namespace

std::expected<sqlite::Database, OpenError> openArchiveFile(const std::filesystem::path& path,
                                                           std::chrono::system_clock::time_point now) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(unwritable("cannot create " + path.parent_path().string() + ": " + ec.message()));

    Health health = Health::Sound;
    std::string why;
    auto db = openOnce(path, health, why);
    if (db || health != Health::Damaged) return db;

    auto aside = moveAside(path, now);
    if (!aside) return std::unexpected(unwritable(aside.error().message));
    log::printf("[ARCHIVE] Archive %s is damaged (%s); moved it to %s and started a new one", path.string(), why,
                aside->string());
    return openOnce(path, health, why);
}

Result<sqlite::Database> openArchiveForReading(const std::filesystem::path& path) {
    return sqlite::Database::open(path, false);
}

} // namespace orvane::archive
