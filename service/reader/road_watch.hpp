#pragma once

// What brings a window's reading forward: a MutationObserver in the document the road was read from
// calls a binding of the reader's own world when that document changes, and the window's next pass
// runs at once instead of at the next second. The pass itself does not change; the one-second pass
// stays for pages whose changes the observer cannot see.

#include "reader/browser.hpp"
#include "reader/window_reading.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::reader {

// The observer page script (watch_road.js), built in.
extern const std::string_view watchScript;
// The binding it calls, in the reader's world of each session.
inline constexpr const char* changeBinding = "orvaneRoadChanged";

// What the binding's event handler reaches. The browser's delivery thread may still be calling a handler
// when the watch ends, so the handler holds this only through a weak pointer, never the watch itself.
struct ChangeSignal {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool due = false; // guarded by mutex: a change was reported since the last pass began
};

struct RoadWatch {
    std::shared_ptr<ChangeSignal> signal = std::make_shared<ChangeSignal>();
    std::set<std::string> listenedSessions;
    std::vector<int> handlers;
    std::string watchedKey; // the session and frame of the document watched
    std::int64_t world = 0;  // the observer's world in that document, once made
};

// Makes sure the document that gave the road is watched: the binding in its session, the observer in
// the reader's world there. A failure only leaves the window to the one-second pass.
void watchRoadDocument(const cdp::Context& context, const WindowRoad& road, RoadWatch& watch);

// Waits until `until`, or less when a change is reported; true when a change cut the wait short.
bool waitForChange(RoadWatch& watch, std::stop_token stop, std::chrono::steady_clock::time_point until);

// Marks the start of a pass: changes reported before it are read by it.
void beginPass(RoadWatch& watch);

void endRoadWatch(const cdp::Context& context, RoadWatch& watch);

} // namespace orvane::reader
