#include "road_store.hpp"

#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

#include <atomic>

namespace orvane::road {

std::mutex mu;

namespace {

RoadSnapshot stored = std::make_shared<const Road>(); // guarded by mu
std::function<void()> sessionReset;                   // set once at start-up, called under mu
std::atomic<RoadSnapshot> published{stored};          // a copy of stored, readable without mu
RoadObserver roadObserver;                            // set once at start-up, called under mu
std::string roadSource;                               // guarded by mu
std::vector<RoadChangeListener> changeListeners;      // added at start-up, called under mu

void store(RoadSnapshot road) {
    stored = road;
    published.store(std::move(road));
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

RoadSnapshot svgDataList() { return stored; }

RoadSnapshot publishedRoad() { return published.load(); }

void setSessionResetHandler(std::function<void()> handler) {
    std::lock_guard lock(mu);
    sessionReset = std::move(handler);
}

void setRoadObserver(RoadObserver observer) {
    std::lock_guard lock(mu);
    roadObserver = std::move(observer);
}

void addRoadChangeListener(RoadChangeListener listener) {
    std::lock_guard lock(mu);
    changeListeners.push_back(std::move(listener));
}

void setRoadSource(std::string source) {
    std::lock_guard lock(mu);
    roadSource = std::move(source);
}

std::string outcomeLetter(const SVGData& record) {
    std::string type = text::toLowerAscii(record.Type);
    if (type.find("player") != std::string::npos) return "P";
    if (type.find("banker") != std::string::npos) return "B";
    // Cells found by their text or colour carry no item name, and the role-name pipeline names the
    // road instead; their side is in Text, as the client reads it.
    for (std::string_view player : {"p", "player", "플레이어"})
        if (text::equalsIgnoreCase(record.Text, player)) return "P";
    for (std::string_view banker : {"b", "banker", "뱅커"})
        if (text::equalsIgnoreCase(record.Text, banker)) return "B";
    return "";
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

void updateSvgData(Road newList) {
    std::lock_guard lock(mu);
    const Road& old = *stored;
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

    const bool newShoe = isNewGameSession(old, newList);
    if (newShoe) {
        log::printf("[SESSION] New game session detected, clearing svgDataList and master history.");
        if (sessionReset) sessionReset();
        log::printf("[SESSION] Cleared master history and prediction cache for new session");
    }

    const bool changed = newList != old;
    store(std::make_shared<const Road>(std::move(newList)));
    if (roadObserver) roadObserver(*stored, newShoe, roadSource);
    if (changed)
        for (const auto& listener : changeListeners) listener(stored, roadSource);
}

void resetForTests() {
    std::lock_guard lock(mu);
    store(std::make_shared<const Road>());
    roadSource.clear();
}

} // namespace orvane::road
