#pragma once

#include "sqlite_db.hpp"

#include <chrono>
#include <filesystem>

namespace orvane::archive {

// The schema version this build writes; older files are migrated forward at open.
inline constexpr int schemaVersion = 2;

enum class OpenFailure {
    Unwritable, // the folder or the file cannot be written: the archive stays off
    TooNew,     // written by a newer build: left alone, the archive stays off
};

struct OpenError {
    OpenFailure kind;
    std::string message;
};

// Opens the archive file for writing, creating its folder and the file when missing, in WAL mode
// and at the current schema version. A file that is not a sound database is moved aside as
// "<name>.damaged-<UTC time>" (with its journal files) and a new one started, with a log line.
std::expected<sqlite::Database, OpenError> openArchiveFile(const std::filesystem::path& path,
                                                           std::chrono::system_clock::time_point now);

// Opens an existing archive for reading alongside the writer.
Result<sqlite::Database> openArchiveForReading(const std::filesystem::path& path);

} // namespace orvane::archive
