#include "routes.hpp"

#include "archive_routes.hpp"
#include "road_routes.hpp"
#include "router.hpp"

#include "accounts/accounts.hpp"
#include "engine/engine.hpp"

namespace orvane::shell {

http::Handler buildRouteTable() {
    std::vector<Route> routes{
        {"/", tablePageHandler},
        {"/api/svgdata", svgDataHandler},
        {"/api/login", accounts::loginHandler},
        {"/api/admin/login", accounts::adminLoginHandler},
        {"/api/users", accounts::usersHandler},
        {"/api/users/", accounts::userByIdHandler},
        {"/api/predict", engine::predictHandler},
        {"/api/stats", statsHandler},
        {"/api/export", exportHandler},
    };
    return withCrossOrigin(makeRouter(std::move(routes)));
}

} // namespace orvane::shell
