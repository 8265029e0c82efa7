#pragma once

#include "base/http.hpp"

#include <string>
#include <vector>

namespace orvane::shell {

// A pattern without a trailing "/" matches exactly that path; one with a trailing "/" matches that
// path and every path below it. The longest matching pattern wins, so "/" takes what nothing else does.
struct Route {
    std::string pattern;
    http::Handler handler;
};

http::Handler makeRouter(std::vector<Route> routes);

// The cross-origin layer around every route: answers preflights itself and adds the allow headers.
http::Handler withCrossOrigin(http::Handler next);

} // namespace orvane::shell
