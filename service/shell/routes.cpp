#include "routes.hpp"

#include "archive_routes.hpp"
#include "derived_roads_route.hpp"
#include "host_check.hpp"
#include "road_routes.hpp"
#include "router.hpp"

#include "accounts/accounts.hpp"
#include "engine/engine.hpp"

namespace orvane::shell {

namespace {

// Every route but the table page reads a key or a password: those answer only under this machine's own
// names or the configured ones, so that a web page under a name of its own cannot reach them.
std::vector<Route> routeTable() {
    return {
        {"/", tablePageHandler, true},
        {"/api/svgdata", withKnownHost(svgDataHandler), true},
        {"/api/roads", withKnownHost(roadsHandler)},
        {"/api/login", withKnownHost(accounts::loginHandler)},
        {"/api/admin/login", withKnownHost(accounts::adminLoginHandler)},
        {"/api/users", withKnownHost(accounts::usersHandler)},
        {"/api/users/", withKnownHost(accounts::userByIdHandler)},
        {"/api/predict", withKnownHost(engine::predictHandler)},
        {"/api/stats", withKnownHost(statsHandler)},
        {"/api/export", withKnownHost(exportHandler)},
    };
}

} // namespace

http::Handler buildRouteTable() { return withCrossOrigin(makeRouter(routeTable())); }

ServerOptions frontOptions() {
    ServerOptions options;
    options.answersAtOnce = makeAnswersAtOnceTest(routeTable());
    return options;
}

} // namespace orvane::shell
