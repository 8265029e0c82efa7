#pragma once

// The browser reader: a visible Chromium at the game site, the newest window watched, and the road
// read from it once a second into the road store.

#include "reader/browser.hpp"
#include "reader/tables.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orvane::reader {

// Starts the browser at the configured start URL and watches every window the user opens; runs as
// the service's reader task and never returns. When the browser cannot start or the start page
// cannot be loaded it logs why and calls exitService(1). A browser that ends later (closed by the
// user, crashed) leaves the road store with its last road; the browser is not started again.
[[noreturn]] void startChromeAndScraping(std::function<void(int)> exitService);

// The page the browser opens at start: the configured start URL, or the service's own start page when
// none is chosen.
std::string browserStartUrl();

// Sends the browser's first tab to the url without waiting for it to load; false when the service
// has no browser. A failure to load is logged.
bool sendBrowserTo(const std::string& url);

// Watches every window the browser of `tab` opens from now on (the service's start does this once).
Result<void> watchWindowsOf(const cdp::Context& tab);

// Test hook: ends every watch.
void endWatchesForTests();

// A new "page" target is watched. In mode "newest" it becomes the one watched window and the window
// watched before is closed; in mode "all" it is a table of its own (up to road::maxTables), and no
// window is closed. Runs on the browser's event delivery.
void onTargetCreated(const cdp::Event& event);

// A window whose watch was registered: its context, its table and the table's window number for it.
struct StartedWatch {
    cdp::Context ctx;
    road::TablePtr table;
    std::uint64_t window = 0;
};

// Registers the target `id` as the newest watched window (see onTargetCreated for the modes) without
// starting its watch; nothing when road::maxTables tables are read already. A window registered with
// `keepOpen` is let go, never closed, when a newer one replaces it.
std::optional<StartedWatch> registerWindow(const std::string& id, bool keepOpen);
// Ends the watch of a registered window whose watch could not start.
void unregisterWindow(const std::string& id);

// The browser's first tab is read like any window once it shows a road: a table typed into it or
// reached by navigating in it. The lobby there is not a table. Runs until the tab's context ends; an
// address read and let go (a newer window replaced it) is not taken again until the tab leaves it.
void watchFirstTab(cdp::Context tab);

// The frame rule: only a document with an inline frame is read.
inline constexpr const char* hasIframeExpression = "document.querySelector('iframe') !== null";

// In mode "all", a window the user closed ends its table's watch and marks the table closed.
void onTargetDestroyed(const cdp::Event& event);

// Reads the window into its table once a second until its context ends. `window` is the table's window
// number for this window (road::windowOf); readings go in only while the table reads this window.
void watchWindow(cdp::Context ctx, std::string windowId, road::TablePtr table, std::uint64_t window);

struct contextWithCancel {
    cdp::Context ctx;
    std::function<void()> cancel;
    road::TablePtr table;
    bool endsWithWindow = false; // its table is closed when the window is
};

// The window registry; guarded by windowsMu.
extern std::mutex windowsMu;
extern std::map<std::string, contextWithCancel> watchedWindows;
extern std::string latestWindowId;

} // namespace orvane::reader
