#include "routes.hpp"

#include "archive_routes.hpp"
#include "derived_roads_route.hpp"
#include "reading_route.hpp"
#include "road_routes.hpp"
#include "router.hpp"

#include "accounts/accounts.hpp"
#include "engine/engine.hpp"

namespace orvane::shell {

namespace {

std::vector<Route> routeTable() {
    return {
        {"/", tablePageHandler, true},
        {"/api/svgdata", svgDataHandler, true},
        {"/api/roads", roadsHandler},
        {"/api/reading", readingHandler, true},
        {"/api/login", accounts::loginHandler},
        {"/api/admin/login", accounts::adminLoginHandler},
        {"/api/users", accounts::usersHandler},
        {"/api/users/", accounts::userByIdHandler},
        {"/api/predict", engine::predictHandler},
        {"/api/stats", statsHandler},
        {"/api/export", exportHandler},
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
