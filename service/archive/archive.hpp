#pragma once

#include "records.hpp"

#include "base/error.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The shoe archive: every shoe the service reads and every scored prediction, kept in an SQLite file
// across runs. The reading loop and the prediction pipeline hand their records over in memory; one
// writer thread of the archive writes them, at most once a second, each batch in one transaction. A
// batch that fails stays first in line and is tried again, so nothing is written out of order.
namespace orvane::archive {

// Turns that may wait for the file at most; past that the oldest are dropped.
inline constexpr std::size_t maxPendingTurns = 100'000;
// The longest wait between two tries of a batch that failed.
inline constexpr std::chrono::seconds maxRetryWait{30};
// How long the exit step waits for the writes still queued.
inline constexpr std::chrono::seconds exitFlushLimit{2};

// The file: the configured path when there is one, else orvane/orvane.db in the user's data folder.
std::filesystem::path archivePath(const std::string& configured);

// Opens the file and starts the writer. A damaged file is moved aside and a new one started; a file
// that cannot be written leaves the archive off. Logs either way; true when the archive is on.
bool openArchive(const std::filesystem::path& path);
// Writes what was handed over (waiting at most exitFlushLimit, logging what could not be written),
// stops the writer and closes the file; the archive is off afterwards.
void closeArchive();
bool archiveIsOn();
// Waits until everything handed over so far is in the file, or until a try made after the call has
// failed; true in the first case.
bool flushArchive();

// Deletes every shoe and scored prediction, in one transaction, while the service goes on: what was
// handed over before is dropped with them, and each table's next reading begins a new shoe. Waits until
// it is done; a failure leaves the file as it was.
Result<void> clearArchive();

// Which table a record belongs to: `key` tells the service's table records apart (0 for the one that
// reads window after window), `id` is the table's name in the file (empty: the window URL without its
// query and fragment).
struct TableKey {
    std::uint64_t key = 0;
    std::string id;
};

// The road as read, each time the road store takes a reading; newShoe when its new-shoe rule opened
// a shoe with it. `source` is the URL of the window it was read from; `dealt` the same road with its ties
// in the order dealt, none when its tie marks were not read. Cheap: the caller holds the table's road
// lock. Each table's shoes are followed apart from every other table's.
void recordRoad(const TableKey& table, const Outcomes& outcomes, bool newShoe, std::string_view source,
                const std::optional<Outcomes>& dealt = std::nullopt);
// A scored turn of the table's current shoe, as the prediction answer reports it. Cheap: the caller
// holds the table's road lock.
void recordScoredTurn(std::uint64_t tableKey, ScoredTurn turn);

// Connects the road store and the prediction engine to the archive. Call once at start-up.
void installArchiveHooks();

// The number of the table's shoe being written (as committed), 0 before the first reading.
std::int64_t currentShoe(std::uint64_t tableKey);
// The file the archive was opened on (empty while off).
std::filesystem::path openPath();

enum class WriterState { Ok, Retrying, Off };
struct ArchiveStatus {
    WriterState state = WriterState::Off;
    std::int64_t pendingTurns = 0;
    // The last write or open failure, empty when there was none; while writing works, why the file
    // found at start was set aside, if it was.
    std::string lastError;
};
ArchiveStatus archiveStatus();

// What the turns and readings still queued add to the archive's figures.
struct PendingFigures {
    struct Record {
        std::int64_t predictions = 0, hits = 0;
        std::int64_t playerPicks = 0, playerHits = 0;
    };
    std::map<std::string, Record, std::less<>> records;
    std::int64_t hands = 0, player = 0, banker = 0;
    std::int64_t shoes = 0; // new shoes the file does not hold yet
    std::int64_t shoe = 0;  // the shoe they add to
};
// Runs `read` on the file and answers what is still queued for the table (every table's when tableKey is
// empty), both as of the same commit: for its current shoe only, or also for the new shoes queued after
// it (acrossNewShoes).
Result<PendingFigures> readBesidePending(const std::function<Result<void>()>& read,
                                         std::optional<std::uint64_t> tableKey = std::nullopt,
                                         bool acrossNewShoes = true);

// Test hook: every commit from now on takes at least this long (zero: as long as it takes).
void holdCommitsForTests(std::chrono::milliseconds hold);

// Test hook: how many turns may wait before the oldest are dropped.
void setPendingTurnLimitForTests(std::size_t limit);

} // namespace orvane::archive
