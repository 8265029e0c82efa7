#pragma once

#include "records.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

// The shoe archive: every shoe the service reads and every scored prediction, kept in an SQLite file
// across runs. The reading loop and the prediction pipeline hand their records over in memory; one
// writer thread of the archive writes them, at most once a second, each batch in one transaction.
namespace orvane::archive {

// The file: the configured path when there is one, else orvane/orvane.db in the user's data folder.
std::filesystem::path archivePath(const std::string& configured);

// Opens the file and starts the writer. A damaged file is moved aside and a new one started; a file
// that cannot be written leaves the archive off. Logs either way; true when the archive is on.
bool openArchive(const std::filesystem::path& path);
// Writes what was handed over, stops the writer and closes the file; the archive is off afterwards.
void closeArchive();
bool archiveIsOn();
// Waits until everything handed over so far is in the file.
void flushArchive();

// The road as read, each time the road store takes a reading; newShoe when its new-shoe rule opened
// a shoe with it. `source` is the start URL of the window it was read from. Cheap: the caller holds
// the road lock.
void recordRoad(const Outcomes& outcomes, bool newShoe, std::string_view source);
// A scored turn of the current shoe, as the prediction answer reports it. Cheap: the caller holds
// the road lock.
void recordScoredTurn(ScoredTurn turn);

// Connects the road store and the prediction engine to the archive. Call once at start-up.
void installArchiveHooks();

// The number of the shoe being written, 0 before the first reading.
std::int64_t currentShoe();
// The file the archive was opened on (empty while off).
std::filesystem::path openPath();

} // namespace orvane::archive
