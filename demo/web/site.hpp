#pragma once

// The demo game site: a lobby of tables that deal on their own clock, the pages that show them, the JSON
// the pages poll, and the control API that tests and demos use to steer the dealing.

#include "base/http.hpp"
#include "core/table.hpp"
#include "pages.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::demo {

using Clock = std::chrono::steady_clock;

struct TableSlot {
    int id = 0;
    std::string name;
    std::string limits;
    Table table;
    bool paused = false;
    Clock::time_point nextDealAt;
};

struct Site {
    std::mutex mu; // guards tables
    std::chrono::milliseconds interval{5000};
    std::vector<TableSlot> tables;
    // Where the road frame and the launcher frame come from when they come from other origins
    // ("http://127.0.0.2:PORT"); empty: this one.
    std::string gameOrigin;
    std::string launcherOrigin;
    // Tables the lobby opens the first time it is shown without ?autoopen=; 0 when it opens none.
    int openAtStart = 0;
    // The skin of pages asked for without ?skin=.
    Skin defaultSkin = Skin::MainBoard;
};

// The site's tables (three, or `tableCount` when that is more), each shuffled from its own seed derived
// from `seed`. The first hands come one interval after `now`, the tables a little apart so they do not
// all deal at the same moment.
std::unique_ptr<Site> makeSite(std::uint64_t seed, std::chrono::milliseconds interval, Clock::time_point now,
                               int tableCount = 3);

// Deals on every table whose time has come. Called by the site's clock thread a few times a second.
void tick(Site& site, Clock::time_point now);

// The site's routes; `now` tells the handler the time (the clock thread and the handler must agree).
http::Handler siteHandler(Site& site, std::function<Clock::time_point()> now);

} // namespace orvane::demo
