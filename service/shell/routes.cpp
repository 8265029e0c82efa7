#include "routes.hpp"

#include "road_routes.hpp"
#include "router.hpp"

namespace orvane::shell {

http::Handler buildRouteTable() {
    std::vector<Route> routes{
        {"/", tablePageHandler},
        {"/api/svgdata", svgDataHandler},
    };
    return withCrossOrigin(makeRouter(std::move(routes)));
}

} // namespace orvane::shell
