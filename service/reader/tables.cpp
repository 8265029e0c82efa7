/*
 * Keeps the registry of table records behind one mutex and answers which table a window, an id or
 * a request refers to. A window first gets a record and a sequence number, is then named by its
 * address, and counts for the focus once a road has been stored for it. In "newest" mode the main
 * record is reused for each new window, while in "all" mode each window gets a record of its own.
 * Closing only stamps a time; lookups by id and listings later drop records closed long enough
 * ago. Changes to names and closings reach the listener after the registry lock is released.
 */
#include "reader/tables.hpp"

#include "base/json_writer.hpp"
#include "base/text.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace orvane::road {

namespace {

// Atomic because it is read and set without tablesMu.
std::atomic<TablesMode> mode{TablesMode::Newest};

std::mutex tablesMu;
std::vector<TablePtr> tables;    // guarded by tablesMu; the main table first
TablePtr mainRecord;             // guarded by tablesMu
std::uint64_t nextWindowSeq = 1; // guarded by tablesMu

std::function<void()> tablesListener; // set once at start-up

bool isClosed(const Table& t) {
    return t.closedAt.has_value();
}

// Called with tablesMu held.
void ensureMain() {
    // Repeated calls are harmless, so any function that needs the main table can call this first.
    // Serial 0 cannot clash with another record, since nextSerial starts at 1.
    if (mainRecord) return;
    mainRecord = std::make_shared<Table>(0);
    tables.insert(tables.begin(), mainRecord);
}

// Called with tablesMu held.
void forgetLongClosed(std::chrono::steady_clock::time_point now) {
    // This drops only the registry's pointer: a caller still holding a TablePtr keeps a valid
    // record. The main record stays even when closed, because "newest" mode reuses it.
    std::erase_if(tables, [&](const TablePtr& t) {
        return t != mainRecord && t->closedAt && now - *t->closedAt >= closedKeptFor;
    });
}

// Called with tablesMu held.
TablePtr focusedLocked() {
    // Tables without a road or an id are passed over. With window 3 closed and windows 1 and 2
    // open, window 2 wins; once all three are closed, window 3 does.
    TablePtr best;
    for (const auto& t : tables) {
        if (!t->shownRoad || t->id.empty()) continue;
        // An open window wins over a closed one, then the newer window.
        if (!best || (isClosed(*best) && !isClosed(*t)) ||
            (isClosed(*best) == isClosed(*t) && t->windowSeq > best->windowSeq))
            best = t;
    }
    ensureMain();
    return best ? best : mainRecord;
}

std::int64_t millis(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

} // namespace

std::atomic<std::uint64_t> nextSerial{1};

Table::Table() : Table(nextSerial.fetch_add(1)) {}

// Both pointers start on the same empty road, so readers of published never meet a null one. This
// relies on stored being declared before published in the struct.
Table::Table(std::uint64_t fixedSerial)
    : serial(fixedSerial), stored(std::make_shared<const Road>()), published(stored) {}

std::string_view modeName(TablesMode m) {
    return m == TablesMode::All ? "all" : "newest";
}

std::optional<TablesMode> parseMode(std::string_view name) {
    if (name == "newest") return TablesMode::Newest;
    if (name == "all") return TablesMode::All;
    return std::nullopt;
}

TablesMode tablesMode() {
    return mode.load();
}
void setTablesMode(TablesMode m) {
    mode.store(m);
}

namespace {

// Called with tablesMu held.
void nameTable(Table& table, std::string url, std::string title) {
    // Starts the staleness clock at naming, so a window that never gives a road still turns stale.
    if (!table.lastReadingAt) table.lastReadingAt = std::chrono::steady_clock::now();
    // Must be taken before url is overwritten, as it decides below whether the address really
    // changed.
    const std::string before = text::withoutQueryOrFragment(table.url);
    table.url = url;
    if (!title.empty()) table.title = text::pageText(title, maxTitleBytes);
    const std::string base = text::withoutQueryOrFragment(url);
    if (&table == mainRecord.get() || mode.load() == TablesMode::Newest) {
        // One table read window after window: it is named by the window it reads now.
        table.id = base;
        return;
    }
    // A change in the query or fragment alone keeps the id, so a table already called "<address>
    // (2)" is not renumbered.
    if (!table.id.empty() && before == base) return;
    // A closed table on the same address makes way for the one reading it now.
    std::erase_if(tables, [&](const TablePtr& t) {
        // Compares addresses, not ids, so a closed table with a numbered id is removed too.
        return t.get() != &table && t != mainRecord && isClosed(*t) && text::withoutQueryOrFragment(t->url) == base;
    });
    auto taken = [&](const std::string& id) {
        return std::ranges::any_of(tables, [&](const TablePtr& t) { return t.get() != &table && t->id == id; });
    };
    // Takes the first free name: with the plain address and " (3)" in use, the table gets " (2)".
    std::string id = base;
    for (int n = 2; taken(id); ++n)
        id = numberedTableId(base, n);
    table.id = std::move(id);
}

} // namespace

TablePtr mainTable() {
    std::lock_guard lock(tablesMu);
    ensureMain();
    return mainRecord;
}

TablePtr tableForNewWindow() {
    std::lock_guard lock(tablesMu);
    ensureMain();
    if (mode.load() == TablesMode::Newest) {
        // The higher number makes readings that still carry the previous window's number be
        // ignored, and clearing closedAt reopens the record.
        mainRecord->windowSeq = nextWindowSeq++;
        mainRecord->closedAt.reset();
        return mainRecord;
    }
    const auto reading = std::ranges::count_if(tables, [](const TablePtr& t) {
        // The main table counts while it reads a window of its own.
        return !isClosed(*t) && t->windowSeq != 0;
    });
    // Closed tables do not count towards the limit: with 16 open, a 17th window gets nothing until
    // one closes.
    if (static_cast<std::size_t>(reading) >= maxTables) return nullptr;
    // The record has no id yet, so it stays out of the listing until setRoadSource names it.
    auto table = std::make_shared<Table>();
    table->windowSeq = nextWindowSeq++;
    tables.push_back(table);
    return table;
}

void closeTable(Table& table) {
    {
        std::lock_guard lock(tablesMu);
        // A second close keeps the first time, so it does not prolong the stay in the list.
        if (!table.closedAt) table.closedAt = std::chrono::steady_clock::now();
    }
    notifyTablesChanged();
}

void setTablesListener(std::function<void()> listener) {
    tablesListener = std::move(listener);
}

void notifyTablesChanged() {
    if (tablesListener) tablesListener();
}

namespace {

// The two locks are taken in turn, so a newer window may take the table over between them; the
// window number is therefore checked under each. The URL is copied in the first block because the
// second moves it away.
void setSource(Table& table, std::string url, std::string title, std::optional<std::uint64_t> window) {
    {
        std::lock_guard lock(table.mu);
        if (window && windowOf(table) != *window) return;
        table.source = url;
    }
    {
        std::lock_guard lock(tablesMu);
        if (window && table.windowSeq != *window) return;
        nameTable(table, std::move(url), std::move(title));
    }
    notifyTablesChanged();
}

} // namespace

void setRoadSource(Table& table, std::string url, std::string title) {
    setSource(table, std::move(url), std::move(title), std::nullopt);
}

void setRoadSource(Table& table, std::string url, std::string title, std::uint64_t window) {
    setSource(table, std::move(url), std::move(title), window);
}

// Takes tablesMu, which is not recursive, so code already holding it must read windowSeq directly.
std::uint64_t windowOf(const Table& table) {
    std::lock_guard lock(tablesMu);
    return table.windowSeq;
}

std::string noteRoadStored(Table& table, bool changed, bool hasRoad) {
    std::lock_guard lock(tablesMu);
    // An unchanged road still counts as a fresh reading and holds off staleness, but only a
    // changed one moves lastHandAt.
    if (hasRoad) {
        table.shownRoad = true;
        table.lastReadingAt = std::chrono::steady_clock::now();
    }
    if (changed && hasRoad) table.lastHandAt = std::chrono::system_clock::now();
    return table.id;
}

TableRequest requestedTable(const http::Request& req) {
    TableRequest out;
    const auto q = req.target.find('?');
    if (q != std::string::npos) {
        auto url = boost::urls::parse_origin_form(req.target);
        // The search starts at the question mark, so "/api/tables?x=%zz" gets the focused table,
        // while "?table=%zz" is marked invalid.
        if (!url) {
            // A query that cannot be read names no table unless it tries to.
            out.invalid = req.target.find("table", q) != std::string::npos;
            if (!out.invalid) out.table = focusedTable();
            return out;
        }
        auto params = url->params();
        if (auto it = params.find("table"); it != params.end()) {
            out.named = true;
            // The value arrives percent-decoded, so an id with a " (2)" suffix matches. An unknown
            // or empty one leaves table null with named set, and the focused table is not used
            // instead.
            out.table = findTable(std::string((*it).value));
            return out;
        }
    }
    out.table = focusedTable();
    return out;
}

TablePtr findTable(std::string_view id) {
    // Tables not yet named have an empty id, which an empty request would otherwise match.
    if (id.empty()) return nullptr;
    std::lock_guard lock(tablesMu);
    forgetLongClosed(std::chrono::steady_clock::now());
    for (const auto& t : tables)
        if (t->id == id) return t;
    return nullptr;
}

TablePtr focusedTable() {
    std::lock_guard lock(tablesMu);
    return focusedLocked();
}

std::string focusedTableId() {
    std::lock_guard lock(tablesMu);
    return focusedLocked()->id;
}

std::string numberedTableId(std::string_view address, int n) {
    return std::string(address) + " (" + std::to_string(n) + ")";
}

std::string tableIdOf(const Table& table) {
    std::lock_guard lock(tablesMu);
    return table.id;
}

std::vector<TablePtr> allTables() {
    std::lock_guard lock(tablesMu);
    ensureMain();
    // Returns a copy of the pointers, unnamed tables included, so the caller can walk them without
    // the registry lock.
    return tables;
}

std::vector<TableInfo> listTables() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(tablesMu);
    // Runs before the focus is chosen, so a table dropped here cannot be the focused one.
    forgetLongClosed(now);
    const TablePtr focused = focusedLocked();
    std::vector<TablePtr> shown;
    for (const auto& t : tables)
        if (!t->id.empty()) shown.push_back(t);
    std::ranges::stable_sort(shown, {}, [](const TablePtr& t) { return t->windowSeq; });
    std::vector<TableInfo> out;
    for (const auto& t : shown) {
        // The hand count comes from the published copy, because taking a table's mu while holding
        // tablesMu would reverse the lock order.
        TableInfo info{t->id, t->title, text::pageText(t->url, maxShownUrlBytes), static_cast<std::int64_t>(t->published.load()->size())};
        {
            std::lock_guard reading(t->readingMu);
            if (t->reading.tiesRead) {
                std::int64_t ties = 0;
                // Adds up the counts, not the marks: two marks with counts 2 and 1 give 3 ties.
                for (const auto& mark : t->reading.ties) ties += mark.Count;
                info.ties = ties;
            }
        }
        if (t->lastHandAt) info.lastHandAt = millis(*t->lastHandAt);
        // Closed is tested first, so a table closed five minutes ago is not shown as stale.
        if (t->closedAt)
            info.state = TableState::Closed;
        else if (t->lastReadingAt && now - *t->lastReadingAt >= staleAfter)
            info.state = TableState::Stale;
        info.focused = t == focused;
        out.push_back(std::move(info));
    }
    return out;
}

std::string tablesJson(const std::vector<TableInfo>& list) {
    json::Writer w;
    w.beginArray();
    for (const auto& t : list) {
        w.beginObject();
        w.key("id").value(t.id);
        w.key("title").value(t.title);
        w.key("url").value(t.url);
        w.key("hands").value(t.hands);
        w.key("ties");
        if (t.ties)
            w.value(*t.ties);
        else
            w.null();
        w.key("lastHandAt");
        if (t.lastHandAt)
            w.value(*t.lastHandAt);
        else
            w.null();
        w.key("state").value(t.state == TableState::Closed  ? "closed"
                             : t.state == TableState::Stale ? "stale"
                                                            : "reading");
        w.key("focused").value(t.focused);
        w.endObject();
    }
    w.endArray();
    return w.take();
}

void ageTableForTests(Table& table, std::chrono::steady_clock::duration by) {
    std::lock_guard lock(tablesMu);
    if (table.lastReadingAt) *table.lastReadingAt -= by;
    if (table.closedAt) *table.closedAt -= by;
}

void resetTablesForTests() {
    // nextSerial is left running, so tables made after a reset never share a serial with earlier
    // ones that a test still holds.
    std::lock_guard lock(tablesMu);
    tables.clear();
    mainRecord.reset();
    ensureMain();
    nextWindowSeq = 1;
    mode.store(TablesMode::Newest);
}

} // namespace orvane::road
