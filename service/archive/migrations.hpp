#pragma once

#include "sqlite_db.hpp"

// The steps that take an archive file from one schema version to the next.
namespace orvane::archive {

// The schema version this build writes; older files are migrated forward at open.
inline constexpr int schemaVersion = 5;

// Takes the file from version `from` to from + 1; runs inside the caller's transaction.
Result<void> migrateStep(sqlite::Database& db, int from);

} // namespace orvane::archive
