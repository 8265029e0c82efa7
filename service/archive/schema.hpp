#pragma once

#include "migrations.hpp"
#include "sqlite_db.hpp"

#include <chrono>
#include <filesystem>
#include <string>

namespace orvane::archive {

enum class OpenFailure {
    Unwritable, // the folder or the file cannot be written: the archive stays off
    TooNew,     // written by a newer build: left alone, the archive stays off
};

struct OpenError {
    OpenFailure kind;
    std::string message;
};

// Opens the archive file for writing, creating its folder and the file when missing, in WAL mode
// and at the current schema version. A file that is not a sound database (every page is read once to
// know), or that the service found damaged while it had it open (its damage mark), is moved aside as "<name>.damaged-<UTC time>" (with
// its journal files) and a new one started, with a log line; `setAside`, when given, then tells why
// and where the file went.
std::expected<sqlite::Database, OpenError> openArchiveFile(const std::filesystem::path& path,
                                                           std::chrono::system_clock::time_point now,
                                                           std::string* setAside = nullptr);

// The mark left beside an archive file found damaged while open: "<name>-damaged".
std::filesystem::path damageMarkOf(const std::filesystem::path& path);

// Opens an existing archive for reading alongside the writer.
Result<sqlite::Database> openArchiveForReading(const std::filesystem::path& path);

// Reads every page of the file on a connection of its own: "ok", or what is wrong.
Result<std::string> checkIntegrity(const std::filesystem::path& path);

} // namespace orvane::archive
