#include "routes.hpp"

#include "derived_roads_route.hpp"
#include "road_routes.hpp"
#include "router.hpp"

#include "accounts/accounts.hpp"
#include "engine/engine.hpp"

namespace orvane::shell {

http::Handler buildRouteTable() {
    std::vector<Route> routes{
        {"/", tablePageHandler},
        {"/api/svgdata", svgDataHandler},
        {"/api/roads", roadsHandler},
        {"/api/login", accounts::loginHandler},
        {"/api/admin/login", accounts::adminLoginHandler},
        {"/api/users", accounts::usersHandler},
        {"/api/users/", accounts::userByIdHandler},
        {"/api/predict", engine::predictHandler},
    };
    return withCrossOrigin(makeRouter(std::move(routes)));
}

} // namespace orvane::shell
