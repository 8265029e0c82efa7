#pragma once

// The tables the service reads. Each watched window's table is one record: its road with the new-shoe
// rule's memory, when it was last read and its tie marks, and the prediction engine's cache and scored
// history for it (the engine's own part, made by the engine). A registry holds the records by table id.
//
// Lock order, the one place it is written down:
//
//     Table::mu  →  the engine's history lock of that table  →  the live feed's lock
//                →  tablesMu (the registry lock)  →  leaf locks (Table::readingMu, the archive's queue lock)
//     the reader's window registry lock  →  tablesMu
//
// Table::mu is the table's road lock: it is held for the whole of each road write of that table and
// each prediction computation for it, answer included, so the computations of one table are serialised
// with each other and with its road writer, and never with another table's. Two tables' road locks are
// never held together. The registry lock is taken only for bookkeeping (finding, listing, naming
// tables) and never held while computing, waiting for the browser or taking a table's road lock.

#include "reader/road_store.hpp"
#include "reader/table_reading.hpp"
#include "roads/road_continuation.hpp"

#include "base/http.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::engine {
struct TableState;
}

namespace orvane::road {

// "newest": only the newest window is read, as one table whose road carries over from window to
// window (a new window closes the one before). "all": every window is a table of its own.
enum class TablesMode { Newest, All };

inline constexpr std::size_t maxTables = 16;
inline constexpr std::chrono::seconds staleAfter{60};
inline constexpr std::chrono::minutes closedKeptFor{10};
// A window's title and address as the table list shows them are the page's own texts, cleaned and cut
// (text::pageText) to these lengths.
inline constexpr std::size_t maxTitleBytes = 200;
inline constexpr std::size_t maxShownUrlBytes = 2048;

std::string_view modeName(TablesMode mode);
std::optional<TablesMode> parseMode(std::string_view name);

struct Table {
    Table();
    explicit Table(std::uint64_t fixedSerial);

    // Tells the table records apart for as long as the process runs; the main table's is 0.
    const std::uint64_t serial;

    // The table's road lock (see the order above).
    std::mutex mu;
    RoadSnapshot stored;                        // guarded by mu
    std::string source;                         // guarded by mu: the URL of the window the road is read from
    std::string storedFrom;                     // guarded by mu: the table address the stored road was read from
    roads::RoadWindow shownWindow;              // guarded by mu: where the last reading lay on the stored road
    int columnOffset = 0;                       // guarded by mu: the road's column of the last reading's column 0
    std::shared_ptr<engine::TableState> engine; // guarded by mu; made by the engine on first use
    // A copy of stored, readable without mu: the list as of the last completed replacement.
    std::atomic<RoadSnapshot> published;

    mutable std::mutex readingMu; // a leaf lock: a reply about freshness never waits behind a road write
    TableReading reading; // guarded by readingMu

    // Guarded by tablesMu.
    std::string id;              // empty until the window's address is known; such a table is not listed
    std::string url;             // the window's address as last read
    std::string title;           // the window's page title
    std::uint64_t windowSeq = 0; // order of the window it reads: higher is newer
    bool shownRoad = false;
    // The last reading that found a road, else the time the table was named: a table is stale when
    // this lies staleAfter back.
    std::optional<std::chrono::steady_clock::time_point> lastReadingAt;
    std::optional<std::chrono::system_clock::time_point> lastHandAt;
    std::optional<std::chrono::steady_clock::time_point> closedAt;
};

using TablePtr = std::shared_ptr<Table>;

TablesMode tablesMode();
void setTablesMode(TablesMode mode);

// The table mode "newest" reads into; it always exists. Tests and the single-table helpers use it.
TablePtr mainTable();

// A new window's table: in mode "newest" the main table, now reading the window; in mode "all" a new
// record, or nothing when maxTables tables are being read already.
TablePtr tableForNewWindow();

// The window the table reads now (0 before any): a reading or an address from an older window, one
// that was replaced, is not the table's any more.
std::uint64_t windowOf(const Table& table);

// The window of a table was closed: its watch ends and it stays listed as closed for closedKeptFor.
void closeTable(Table& table);

// The window's address (and page title) as read: names the table. In mode "all" a second table on
// the same address gets the suffix " (2)" (then " (3)", …: numberedTableId); a closed table on it makes way.
void setRoadSource(Table& table, std::string url, std::string title = {});
// The same from the reader's window `window`; ignored when the table reads a newer window now.
void setRoadSource(Table& table, std::string url, std::string title, std::uint64_t window);

// The table a request names with ?table=ID, else the focused one. Unknown ids are nullptr.
struct TableRequest {
    TablePtr table;
    bool named = false;   // the request named a table
    bool invalid = false; // the query could not be read
};
TableRequest requestedTable(const http::Request& req);

// The table by its id; nullptr when no listed table has it.
TablePtr findTable(std::string_view id);

// The newest table window that has shown a road; the main table before any has.
TablePtr focusedTable();
std::string focusedTableId();

// The id of the n-th table (n ≥ 2) on one address in mode "all": "<address> (<n>)". A browser writes
// no space in an address, and the suffix is not shaped like a query or a fragment, so the address of
// one table taken without them never names another.
std::string numberedTableId(std::string_view address, int n);

// The table's id as now known (takes the registry lock; quick).
std::string tableIdOf(const Table& table);

// Every table record, for the periodic driver.
std::vector<TablePtr> allTables();

enum class TableState { Reading, Stale, Closed };

struct TableInfo {
    std::string id, title, url;
    std::int64_t hands = 0;
    std::optional<std::int64_t> ties{};       // as its tie marks count them; none before they are read
    std::optional<std::int64_t> lastHandAt{}; // ms since 1970
    TableState state = TableState::Reading;
    bool focused = false;
};

// The listed tables, oldest window first; closed tables past closedKeptFor are forgotten here.
std::vector<TableInfo> listTables();
// [{"id","title","url","hands","ties","lastHandAt","state","focused"}]; "ties" is null while the
// table's tie marks have not been read.
std::string tablesJson(const std::vector<TableInfo>& tables);

// What follows the table list: called (without any lock held) when a table is named or closed, and
// by notifyTablesChanged. Set once at start-up.
void setTablesListener(std::function<void()> listener);
// Lets the listener look at the list again (the periodic driver's call, for tables that went stale).
void notifyTablesChanged();

// The road store's note that it stored a road for the table (changed: it differs from the one before);
// answers the table's id. Called with table.mu held.
std::string noteRoadStored(Table& table, bool changed, bool hasRoad);

// Test hook: moves the table's last reading and its closing that far into the past.
void ageTableForTests(Table& table, std::chrono::steady_clock::duration by);

// Test hook: forgets every table and makes a fresh main table; the mode goes back to "newest".
void resetTablesForTests();

} // namespace orvane::road
