#include "road_store.hpp"

#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "reader/tables.hpp"
#include "roads/road_record.hpp"

#include <atomic>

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
    if (old.empty() || table.storedFrom.empty() || from.empty() || from == table.storedFrom) return false;
    log::printf("[SESSION] The road is now read from another table (%s → %s), considering it a new session.",
                table.storedFrom, from);
    return true;
}

void storeReading(Table& table, Road newList) {
    const Road& old = *table.stored;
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

    const std::string from = text::withoutQueryOrFragment(table.source);
    const bool newShoe = readFromAnotherTable(table, old, from) || isNewGameSession(old, newList);
    if (newShoe) {
        log::printf("[SESSION] New game session detected, clearing svgDataList and master history.");
        if (sessionReset) sessionReset(table);
        log::printf("[SESSION] Cleared master history and prediction cache for new session");
    }

    const bool changed = newList != old;
    const bool hasRoad = !newList.empty();
    store(table, std::make_shared<const Road>(std::move(newList)));
    if (hasRoad) table.storedFrom = from;
    const std::string id = noteRoadStored(table, changed, hasRoad);
    if (roadObserver) roadObserver(table, id, *table.stored, newShoe, table.source);
    if (changed)
        for (const auto& listener : changeListeners) listener(id, table.stored, table.source);
}

} // namespace

void updateSvgData(Table& table, Road newList) {
    std::lock_guard lock(table.mu);
    storeReading(table, std::move(newList));
}

bool updateSvgData(Table& table, Road newList, std::uint64_t window) {
    std::lock_guard lock(table.mu);
    if (windowOf(table) != window) return false;
    storeReading(table, std::move(newList));
    return true;
}

void updateSvgData(Road newList) { updateSvgData(*mainTable(), std::move(newList)); }

void resetForTests() { resetTablesForTests(); }

} // namespace orvane::road
