#pragma once

// The browser reader: a visible Chromium at the game site, the newest window watched, and the road
// read from it once a second into the road store.

#include "reader/browser.hpp"

#include <functional>
#include <map>
#include <string>

namespace orvane::reader {

// Starts the browser at the configured start URL and watches every window the user opens; runs as
// the service's reader task and never returns. When the browser cannot start or the start page
// cannot be loaded it logs why and calls exitService(1). A browser that ends later (closed by the
// user, crashed) leaves the road store with its last road; the browser is not started again.
[[noreturn]] void startChromeAndScraping(std::function<void(int)> exitService);

// A new "page" target becomes the one watched window; the window watched before is closed. Runs on
// the browser's event delivery.
void onTargetCreated(const cdp::Event& event);

// Reads the window once a second until its context ends.
void watchWindow(cdp::Context ctx, std::string windowId);

struct contextWithCancel {
    cdp::Context ctx;
    std::function<void()> cancel;
};

// The window registry; guarded by road::mu.
extern std::map<std::string, contextWithCancel> watchedWindows;
extern std::string latestWindowId;

} // namespace orvane::reader
