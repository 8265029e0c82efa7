#include "road_store.hpp"

#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "reader/tables.hpp"
#include "base/counted_notice.hpp"
#include "roads/road_continuation.hpp"
#include "roads/road_record.hpp"

#include <atomic>
#include <charconv>
#include <optional>

namespace orvane::road {

namespace {

// Set once at start-up, before the reader runs; called with a table's lock held.
std::function<void(Table&)> sessionReset;
RoadObserver roadObserver;
std::vector<RoadChangeListener> changeListeners;
std::mutex hooksMu; // guards the three above while they are set

void store(Table& table, RoadSnapshot road) {
    table.stored = road;
    table.published.store(std::move(road));
}

std::string joinLetters(Road::const_iterator first, Road::const_iterator last) {
    std::string out;
    for (auto it = first; it != last; ++it) {
        std::string letter = outcomeLetter(*it);
        if (letter.empty()) continue;
        if (!out.empty()) out += '-';
        out += letter;
    }
    return out;
}

} // namespace

RoadSnapshot svgDataList(const Table& table) { return table.stored; }

RoadSnapshot publishedRoad(const Table& table) { return table.published.load(); }

RoadSnapshot publishedRoad() { return publishedRoad(*focusedTable()); }

void setSessionResetHandler(std::function<void(Table&)> handler) {
    std::lock_guard lock(hooksMu);
    sessionReset = std::move(handler);
}

void setRoadObserver(RoadObserver observer) {
    std::lock_guard lock(hooksMu);
    roadObserver = std::move(observer);
}

void addRoadChangeListener(RoadChangeListener listener) {
    std::lock_guard lock(hooksMu);
    changeListeners.push_back(std::move(listener));
}

void setRoadSource(std::string source) { setRoadSource(*mainTable(), std::move(source)); }

std::string outcomeLetter(const SVGData& record) {
    // Cells found by their text or colour carry no item name; their side is in Text.
    switch (roads::recordOutcome(record.Text, record.Type)) {
    case roads::RecordOutcome::Player: return "P";
    case roads::RecordOutcome::Banker: return "B";
    default: return "";
    }
}

std::string formatRecentGames(const Road& road, std::size_t count) {
    if (road.empty()) return "No games";
    std::size_t start = road.size() > count ? road.size() - count : 0;
    std::string out = joinLetters(road.begin() + static_cast<std::ptrdiff_t>(start), road.end());
    return out.empty() ? "No valid games" : out;
}

std::string toJson(const Road& road) {
    json::Writer w;
    w.beginArray();
    for (const auto& r : road) {
        w.beginObject();
        w.key("DataX").value(r.DataX);
        w.key("DataY").value(r.DataY);
        w.key("Text").value(r.Text);
        w.key("Type").value(r.Type);
        w.key("Selector").value(r.Selector);
        w.key("Element").value(r.Element);
        w.endObject();
    }
    w.endArray();
    return w.take();
}

bool isNewGameSession(const Road& oldList, const Road& newList) {
    if (newList.empty()) return false;
    if (oldList.empty()) {
        log::printf("[SESSION] First data received, considering it a new session. New data count: %d", newList.size());
        return true;
    }
    if (oldList.size() > newList.size() + 5) {
        log::printf("[SESSION] Data count drastically decreased from %d to %d, considering it a new session.",
                    oldList.size(), newList.size());
        return true;
    }
    const SVGData& first = newList.front();
    for (const auto& old : oldList)
        if (old.DataX == first.DataX && old.DataY == first.DataY && old.Text == first.Text) return false;
    log::printf("[SESSION] First item of new data not found in old data, considering it a new session. New data "
                "count: %d, Old data count: %d",
                newList.size(), oldList.size());
    return true;
}

namespace {

// Called with table.mu held.
bool readFromAnotherTable(const Table& table, const Road& old, const std::string& from) {
    return !old.empty() && !table.storedFrom.empty() && !from.empty() && from != table.storedFrom;
}

// The cells of a road whose places are Big road grid numbers (a column from 0, a row from 0 to 5) and
// whose records are all hands; nothing when any is not.
std::optional<std::vector<roads::ShownCell>> gridCells(const Road& road) {
    std::vector<roads::ShownCell> cells;
    cells.reserve(road.size());
    auto whole = [](const std::string& text) -> std::optional<int> {
        int n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
        return n;
    };
    for (const SVGData& r : road) {
        const auto x = whole(r.DataX), y = whole(r.DataY);
        const std::string letter = outcomeLetter(r);
        if (!x || !y || *y >= roads::roadRows || letter.empty()) return std::nullopt;
        cells.push_back({{*x, *y}, letter == "B" ? roads::Side::Banker : roads::Side::Player});
    }
    return cells;
}

roads::RoadWindow ownWindow(const Road& road) {
    const auto cells = gridCells(road);
    if (!cells || cells->empty()) return {};
    int first = cells->front().pos.x;
    for (const auto& c : *cells) first = std::min(first, c.pos.x);
    return {first, roads::columnSpan(*cells)};
}

// Where a reading goes: on from the stored road (its hands scrolled out of view kept), as a new shoe,
// or, when it is no Big road at all, nowhere (kind Neither). Decides without logging.
roads::ContinuedRoad placeReading(const Table& table, const Road& old, const Road& newList) {
    const auto reading = gridCells(newList);
    if (!reading) return {};
    const auto stored = gridCells(old);
    if (!stored && !old.empty()) return {};
    return roads::continueRoad(stored.value_or(std::vector<roads::ShownCell>{}), table.shownWindow, *reading);
}

// The road the placed reading makes: the stored records left of it, then the reading's, each where it
// lies on the road, in the order dealt.
Road placedRoad(const roads::ContinuedRoad& placed, const Road& old, const Road& newList) {
    Road out;
    out.reserve(placed.order.size());
    for (const roads::RoadCellRef& ref : placed.order) {
        if (!ref.fromReading) {
            out.push_back(old[ref.index]);
            continue;
        }
        SVGData record = newList[ref.index];
        if (placed.offset != 0) record.DataX = std::to_string(std::stoi(record.DataX) + placed.offset);
        out.push_back(std::move(record));
    }
    return out;
}

// Pixel readings that go on from nothing stored: a page could make one every pass, so they are counted.
void noteUnplacedPixels(std::size_t count, std::size_t storedCount) {
    static log::LockedNotice notice;
    if (const std::int64_t times = log::countNotice(notice); times > 0)
        log::printf("[CRAWLER] 저장된 대길표와 이어지지 않는 화면 읽기를 버렸습니다: %d칸 (저장 %d칸, 1분 동안 %d건)", count,
                    storedCount, times);
}

// The session rule's word on a reading the placement made a new shoe; its lines where they say why.
bool startsNewShoe(const Road& old, const Road& newList) {
    if (isNewGameSession(old, newList)) return true;
    log::printf("[SESSION] The road does not go on from the stored one, considering it a new session. New data "
                "count: %d, Old data count: %d",
                newList.size(), old.size());
    return true;
}

// What a reading was read from: a document's cells, or the window's pixels (on the board read before,
// or elsewhere).
enum class ReadFrom { Page, Pixels, PixelsElsewhere };

// Stores the reading; false when it was dropped.
bool storeReading(Table& table, Road newList, ReadFrom readFrom) {
    const Road& old = *table.stored;
    const std::string from = text::withoutQueryOrFragment(table.source);
    const bool anotherTable = readFromAnotherTable(table, old, from);
    roads::ContinuedRoad placed = placeReading(table, anotherTable ? Road{} : old, newList);
    const bool pixels = readFrom != ReadFrom::Page;
    const bool elsewhere = readFrom == ReadFrom::PixelsElsewhere && !old.empty();
    if (pixels && !anotherTable &&
        (placed.kind == roads::Continuation::Neither || (elsewhere && placed.kind == roads::Continuation::NewShoe))) {
        noteUnplacedPixels(newList.size(), old.size());
        return false;
    }
    const bool onRoad = placed.kind != roads::Continuation::Neither;
    // A reading stored as it came lies on the road where its own numbers put it.
    const roads::RoadWindow window = onRoad ? placed.window : ownWindow(newList);
    if (onRoad) newList = placedRoad(placed, old, newList);
    std::size_t oldCount = old.size();
    std::size_t newCount = newList.size();

    if (newCount > oldCount) {
        std::size_t added = newCount - oldCount;
        log::printf("[SVG_UPDATE] New game(s) added! Current: %d → New: %d (+%d games)", oldCount, newCount, added);
        log::printf("[SVG_UPDATE] Previous recent 10: %s", formatRecentGames(old, 10));
        log::printf("[SVG_UPDATE] Updated recent 10: %s", formatRecentGames(newList, 10));
        if (added == 1) {
            const SVGData& last = newList.back();
            std::string letter = outcomeLetter(last);
            const char* word = letter == "P" ? "Player" : letter == "B" ? "Banker" : "Unknown";
            log::printf("[SVG_UPDATE] New game result: %s (Type: %s)", word, last.Type);
            log::printf("[SVG_UPDATE] HTML Selector: %s", last.Selector);
            log::printf("[SVG_UPDATE] Element Details: %s", last.Element);
        } else {
            log::printf("[SVG_UPDATE] New games added: %s",
                        joinLetters(newList.begin() + static_cast<std::ptrdiff_t>(oldCount), newList.end()));
        }
    }

    bool newShoe = false;
    if (anotherTable) {
        log::printf("[SESSION] The road is now read from another table (%s → %s), considering it a new session.",
                    table.storedFrom, from);
        newShoe = true;
    } else if (placed.kind == roads::Continuation::Scrolled) {
        log::printf("[SESSION] The board scrolled by %d column(s); the shoe goes on (%d hands).",
                    placed.window.start - table.shownWindow.start, newList.size());
    } else if (placed.kind == roads::Continuation::NewShoe) {
        newShoe = startsNewShoe(old, newList);
    } else if (placed.kind == roads::Continuation::Neither) {
        // A layout whose places are no Big road: the store can only compare what the records say.
        newShoe = isNewGameSession(old, newList);
    }
    if (newShoe) {
        log::printf("[SESSION] New game session detected, clearing svgDataList and master history.");
        if (sessionReset) sessionReset(table);
        log::printf("[SESSION] Cleared master history and prediction cache for new session");
    }

    const bool changed = newList != old;
    const bool hasRoad = !newList.empty();
    store(table, std::make_shared<const Road>(std::move(newList)));
    if (hasRoad) {
        table.storedFrom = from;
        table.shownWindow = window;
        table.columnOffset = onRoad ? placed.offset : 0;
    }
    const std::string id = noteRoadStored(table, changed, hasRoad);
    if (roadObserver) roadObserver(table, id, *table.stored, newShoe, table.source);
    if (changed)
        for (const auto& listener : changeListeners) listener(id, table.stored, table.source);
    return true;
}

} // namespace

void updateSvgData(Table& table, Road newList) {
    std::lock_guard lock(table.mu);
    storeReading(table, std::move(newList), ReadFrom::Page);
}

bool updateSvgData(Table& table, Road newList, std::uint64_t window) {
    std::lock_guard lock(table.mu);
    if (windowOf(table) != window) return false;
    storeReading(table, std::move(newList), ReadFrom::Page);
    return true;
}

PixelStore updateSvgDataFromPixels(Table& table, Road newList, std::uint64_t window, bool sameBoard) {
    std::lock_guard lock(table.mu);
    if (windowOf(table) != window) return PixelStore::NotThisWindow;
    return storeReading(table, std::move(newList), sameBoard ? ReadFrom::Pixels : ReadFrom::PixelsElsewhere)
               ? PixelStore::Stored
               : PixelStore::Dropped;
}

void updateSvgData(Road newList) { updateSvgData(*mainTable(), std::move(newList)); }

void resetForTests() { resetTablesForTests(); }

} // namespace orvane::road
