#pragma once

#include <cstddef>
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

// The road lock: guards the stored road, the reader's window registry and the prediction engine's
// cache state. Lock order: mu, then the engine's history lock.
extern std::mutex mu;

// The stored road; the caller holds mu.
RoadSnapshot svgDataList();

// The stored road without taking mu, for readers that must not wait behind a road write or a
// prediction computation: the list as of the last completed replacement.
RoadSnapshot publishedRoad();

// Replaces the stored road with a new reading, logging the change and resetting the prediction
// state when a new game session begins. Takes mu for its whole run.
void updateSvgData(Road newList);

// Decides whether newList starts a new game session, logging why; the caller holds mu.
bool isNewGameSession(const Road& oldList, const Road& newList);

// The engine registers what a new session clears. Called with mu held; it takes the history lock.
void setSessionResetHandler(std::function<void()> handler);

// What watches every reading: the road as stored, whether the new-shoe rule opened a shoe with it,
// and the start URL of the window it was read from. Called with mu held, so it must be quick.
using RoadObserver = std::function<void(const Road& road, bool newShoe, const std::string& source)>;
void setRoadObserver(RoadObserver observer);

// The start URL of the window the road is read from, set by the reader when it finds the road.
void setRoadSource(std::string source);

// What follows the road as it changes: the stored road when it differs from the one before, and the
// start URL of its window. Called with mu held, so it must be quick (hand the work elsewhere).
// Listeners are added at start-up, before the reader runs.
using RoadChangeListener = std::function<void(const RoadSnapshot& road, const std::string& source)>;
void addRoadChangeListener(RoadChangeListener listener);

// Outcome letter of a record: "P" or "B" by its Type (containing player or banker in any case), else by
// its Text ("P", "Player" or 플레이어, "B", "Banker" or 뱅커, in any case); empty when neither tells.
std::string outcomeLetter(const SVGData& record);

// The last `count` records as "P"/"B" joined by "-"; "No games" for an empty road, "No valid games"
// when none of them is an outcome.
std::string formatRecentGames(const Road& road, std::size_t count);

// The road's JSON form: a compact array of objects with the six members in field order.
std::string toJson(const Road& road);

// Test hook: empties the store without logging.
void resetForTests();

} // namespace orvane::road
