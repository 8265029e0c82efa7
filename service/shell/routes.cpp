#include "routes.hpp"

#include "archive_routes.hpp"
#include "derived_roads_route.hpp"
#include "host_check.hpp"
#include "live_socket.hpp"
#include "reading_route.hpp"
#include "road_routes.hpp"
#include "settings_route.hpp"
#include "start_page.hpp"
#include "router.hpp"

#include "accounts/accounts.hpp"
#include "engine/engine.hpp"

#include <algorithm>
#include <thread>

namespace orvane::shell {

namespace {

// What the dashboard polls never waits behind password checks, user changes or exports: each kind has
// its own queue and threads.
enum Lane : std::size_t { readsLane, passwordsLane, usersLane, exportsLane };

// Every route but the table page reads a key or a password: those answer only under this machine's own
// names or the configured ones, so that a web page under a name of its own cannot reach them.
std::vector<Route> routeTable() {
    return {
        {"/", tablePageHandler, true},
        {"/api/svgdata", withKnownHost(svgDataHandler), true},
        {"/api/tables", withKnownHost(tablesHandler), true},
        {"/api/settings/", withKnownHost(settingsHandler), false, usersLane},
        {"/start", startPageHandler, false, usersLane},
        {"/api/start", startChoiceHandler, false, usersLane},
        {"/api/roads", withKnownHost(roadsHandler), false, readsLane},
        {"/api/reading", withKnownHost(readingHandler), true},
        {"/api/live", withKnownHost(live::notUpgradedHandler), true},
        {"/api/login", withKnownHost(accounts::loginHandler), false, passwordsLane},
        {"/api/admin/login", withKnownHost(accounts::adminLoginHandler), false, passwordsLane},
        {"/api/users", withKnownHost(accounts::usersHandler), false, usersLane},
        {"/api/users/", withKnownHost(accounts::userByIdHandler), false, usersLane},
        {"/api/predict", withKnownHost(engine::predictHandler), false, readsLane},
        {"/api/stats", withKnownHost(statsHandler), false, readsLane},
        {"/api/export", withKnownHost(exportHandler), false, exportsLane},
        {"/api/archive/clear", withKnownHost(clearArchiveHandler), false, usersLane},
        {"/api/shoes", withKnownHost(shoesHandler), false, readsLane},
        {"/api/shoes/", withKnownHost(shoeHandler), false, readsLane},
    };
}

} // namespace

http::Handler buildRouteTable() { return withCrossOrigin(makeRouter(routeTable())); }

ServerOptions frontOptions() {
    ServerOptions options;
    options.answersAtOnce = makeAnswersAtOnceTest(routeTable());
    options.laneOf = makeLaneOf(routeTable());
    options.upgrade = live::decideUpgrade;
    // A password check keeps a core busy for a fifth of a second: one at a time per core, and only a
    // short queue of them, so that a crowd of logins is turned away instead of served late.
    int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    options.lanes.resize(4);
    options.lanes[readsLane] = LaneOptions{2, 256};
    options.lanes[passwordsLane] = LaneOptions{cores, maxQueuedPasswordChecks};
    // Adding a user hashes its password as well.
    options.lanes[usersLane] = LaneOptions{1, 32};
    options.lanes[exportsLane] = LaneOptions{1, 16};
    return options;
}

} // namespace orvane::shell
