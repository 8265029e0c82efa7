#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::road {

// One cell of the Big road as the reader found it.
struct SVGData {
    std::string DataX;
    std::string DataY;
    std::string Text; // "P" or "B"
    std::string Type; // the road item's name as the page gives it
    std::string Selector;
    std::string Element;

    bool operator==(const SVGData&) const = default;
};

using Road = std::vector<SVGData>;
// A stored road is never changed in place, so a reader may keep using a snapshot after the lock.
using RoadSnapshot = std::shared_ptr<const Road>;

struct Table;

// The stored road of a table; the caller holds table.mu.
RoadSnapshot svgDataList(const Table& table);

// The stored road without taking the table's lock, for readers that must not wait behind a road write
// or a prediction computation: the list as of the last completed replacement.
RoadSnapshot publishedRoad(const Table& table);
// The focused table's.
RoadSnapshot publishedRoad();

// Replaces the table's road with a new reading, logging the change and resetting the table's
// prediction state when a new game session begins. Takes table.mu for its whole run.
// A road read from another table than the stored one (mode "newest" reads one window after another into
// the main table) always begins a new session.
void updateSvgData(Table& table, Road newList);
// The same for a reading of the reader's window `window`: dropped, with false, when the table reads a
// newer window now, so that a replaced window's last pass cannot land in the next table's road.
// A reading goes on from the stored road where it can (see roads/road_continuation.hpp: a board that
// shows only its newest columns scrolls, and the hands scrolled out stay stored).
bool updateSvgData(Table& table, Road newList, std::uint64_t window);

// The same for a reading of the window's pixels, which is stored only when it goes on from the stored
// road or is a new shoe; anything else is dropped, counted in one line a minute. `sameBoard`: the
// pixels' road lies where the one read before lay. Another board (a derived road that reads as a Big
// road while the Big road itself cannot be read) may go on from the stored road, but begins no shoe.
enum class PixelStore { Stored, Dropped, NotThisWindow };
PixelStore updateSvgDataFromPixels(Table& table, Road newList, std::uint64_t window, bool sameBoard);
// The same for the main table (the one mode "newest" reads into).
void updateSvgData(Road newList);

// Decides whether newList starts a new game session, logging why; the caller holds the table's lock.
bool isNewGameSession(const Road& oldList, const Road& newList);

// The engine registers what a new session clears. Called with table.mu held; it takes the history lock.
void setSessionResetHandler(std::function<void(Table& table)> handler);

// What watches every reading: the table and its id, the road as stored, whether the new-shoe rule opened a
// shoe with it, and the URL of the window it was read from. Called with table.mu held, so it must be
// quick.
using RoadObserver = std::function<void(const Table& table, const std::string& id, const Road& road,
                                        bool newShoe, const std::string& source)>;
void setRoadObserver(RoadObserver observer);

// The main table's window URL (see tables.hpp for any table's).
void setRoadSource(std::string source);

// What follows the roads as they change: the table's id, its stored road when it differs from the one
// before, and the URL of its window. Called with table.mu held, so it must be quick (hand the work
// elsewhere). Listeners are added at start-up, before the reader runs.
using RoadChangeListener =
    std::function<void(const std::string& table, const RoadSnapshot& road, const std::string& source)>;
void addRoadChangeListener(RoadChangeListener listener);

// Outcome letter of a record: "P" or "B" by its Type (containing player or banker in any case), else by
// its Text ("P", "Player" or 플레이어, "B", "Banker" or 뱅커, in any case); empty when neither tells.
std::string outcomeLetter(const SVGData& record);

// The last `count` records as "P"/"B" joined by "-"; "No games" for an empty road, "No valid games"
// when none of them is an outcome.
std::string formatRecentGames(const Road& road, std::size_t count);

// The road's JSON form: a compact array of objects with the six members in field order.
std::string toJson(const Road& road);

// Test hook: forgets every table (the main table starts empty) without logging.
void resetForTests();

} // namespace orvane::road
