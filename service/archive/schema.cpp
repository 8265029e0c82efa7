#include "schema.hpp"

#include "base/log.hpp"
#include "migrations.hpp"
#include "time_text.hpp"

#include <sqlite3.h>

#include <array>
#include <system_error>

namespace orvane::archive {

namespace {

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

// Reads every page of the file: "ok", or what is wrong.
Result<std::string> readEveryPage(sqlite::Database& db) {
    auto check = db.queryText("PRAGMA quick_check");
    if (!check) return std::unexpected(check.error());
    return check->value_or("no answer");
}

// Why the file could not be opened and prepared: damage (SQLite says so, or the pages fail the check),
// or something else, such as a folder that cannot be written.
Health diagnose(sqlite::Database& db, const Error& failure, std::string& why) {
    why = failure.message;
    if (isDamage(db.handle())) return Health::Damaged;
    auto check = readEveryPage(db);
    if (!check) return isDamage(db.handle()) ? Health::Damaged : Health::Failed;
    if (*check != "ok") {
        why = "integrity check: " + *check;
        return Health::Damaged;
    }
    return Health::Failed;
}

std::expected<void, OpenError> migrate(sqlite::Database& db) {
    auto version = db.queryInt("PRAGMA user_version");
    if (!version) return std::unexpected(unwritable(version.error().message));
    for (auto v = *version; v < schemaVersion; ++v) {
        sqlite::Transaction transaction(db);
        Result<void> step = transaction.begin();
        if (step) step = migrateStep(db, static_cast<int>(v));
        if (step) step = db.exec("PRAGMA user_version = " + std::to_string(v + 1));
        if (step) step = transaction.commit();
        if (!step) return std::unexpected(unwritable(step.error().message));
    }
    return {};
}

std::expected<void, OpenError> prepareFile(sqlite::Database& db) {
    if (sqlite3_db_readonly(db.handle(), "main") == 1) return std::unexpected(unwritable("the file is read-only"));
    if (auto schema = db.queryInt("SELECT count(*) FROM sqlite_schema"); !schema)
        return std::unexpected(unwritable(schema.error().message));
    // A newer build's file is left as it is: not switched, not checked, not migrated.
    auto version = db.queryInt("PRAGMA user_version");
    if (!version) return std::unexpected(unwritable(version.error().message));
    if (*version > schemaVersion)
        return std::unexpected(OpenError{OpenFailure::TooNew, "schema version " + std::to_string(*version) +
                                                                  " is newer than this build's " +
                                                                  std::to_string(schemaVersion)});
    auto mode = db.queryText("PRAGMA journal_mode = WAL");
    if (!mode) return std::unexpected(unwritable(mode.error().message));
    if (mode->value_or("") != "wal") return std::unexpected(unwritable("WAL mode refused"));
    // In WAL mode NORMAL loses no committed transaction when the process dies, only on power loss.
    if (auto sync = db.exec("PRAGMA synchronous = NORMAL"); !sync)
        return std::unexpected(unwritable(sync.error().message));
    return {};
}

std::expected<sqlite::Database, OpenError> openOnce(const std::filesystem::path& path, Health& health,
                                                    std::string& why) {
    health = Health::Sound;
    auto db = sqlite::Database::open(path);
    if (!db) return std::unexpected(unwritable(db.error().message));
    auto prepared = prepareFile(*db);
    if (prepared) {
        // Pages damaged while no one had the file open show only where they are read, so every page is
        // read once before anything is written (measured: 0.1 s of processor time for a thousand
        // shoes, 26 MB), and a damaged file is set aside as it was, not migrated.
        auto check = readEveryPage(*db);
        if (check && *check != "ok") {
            health = Health::Damaged;
            why = "integrity check: " + *check;
            return std::unexpected(unwritable(why));
        }
        if (!check) prepared = std::unexpected(unwritable(check.error().message));
    }
    if (prepared) prepared = migrate(*db);
    if (prepared) return std::move(*db);
    if (prepared.error().kind == OpenFailure::TooNew) return std::unexpected(prepared.error());
    health = diagnose(*db, Error{prepared.error().message}, why);
    return std::unexpected(prepared.error());
}

} // namespace

std::expected<sqlite::Database, OpenError> openArchiveFile(const std::filesystem::path& path,
                                                           std::chrono::system_clock::time_point now,
                                                           std::string* setAside) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(unwritable("cannot create " + path.parent_path().string() + ": " + ec.message()));

    Health health = Health::Sound;
    std::string why;
    // A mark without its file (removed by hand) is only left over.
    if (!std::filesystem::exists(path, ec)) std::filesystem::remove(damageMarkOf(path), ec);
    if (std::filesystem::exists(damageMarkOf(path), ec)) {
        health = Health::Damaged;
        why = "found damaged while it was open";
    } else {
        auto opened = openOnce(path, health, why);
        if (opened || health != Health::Damaged) return opened;
    }

    auto aside = moveAside(path, now);
    if (!aside) return std::unexpected(unwritable(aside.error().message));
    std::filesystem::remove(damageMarkOf(path), ec);
    log::printf("[ARCHIVE] Archive %s is damaged (%s); moved it to %s and started a new one", path.string(), why,
                aside->string());
    if (setAside)
        *setAside = "the archive file was damaged (" + why + "); it was moved to " + aside->string() +
                    " and a new one started";
    return openOnce(path, health, why);
}

std::filesystem::path damageMarkOf(const std::filesystem::path& path) {
    return withSuffix(path, "-damaged");
}

Result<sqlite::Database> openArchiveForReading(const std::filesystem::path& path) {
    return sqlite::Database::open(path, false);
}

Result<std::string> checkIntegrity(const std::filesystem::path& path) {
    auto db = openArchiveForReading(path);
    if (!db) return std::unexpected(db.error());
    return readEveryPage(*db);
}

} // namespace orvane::archive
