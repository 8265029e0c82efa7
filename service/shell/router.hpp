#pragma once

#include "base/http.hpp"

#include <functional>
#include <string>
#include <vector>

namespace orvane::shell {

// A pattern without a trailing "/" matches exactly that path; one with a trailing "/" matches that
// path and every path below it. The longest matching pattern wins, so "/" takes what nothing else does.
struct Route {
    std::string pattern;
    http::Handler handler;
    // The handler answers from memory without waiting on a lock held long, a file or a computation,
    // so the server may run it on the thread that reads the connection.
    bool answersAtOnce = false;
    // The lane (ServerOptions::lanes) whose threads run the handler when it does not answer at once.
    std::size_t lane = 0;
};

http::Handler makeRouter(std::vector<Route> routes);

// Whether the route that a request would reach answers at once.
std::function<bool(const http::Request&)> makeAnswersAtOnceTest(std::vector<Route> routes);

// The lane of the route that a request would reach (0 when none would).
std::function<std::size_t(const http::Request&)> makeLaneOf(std::vector<Route> routes);

// The cross-origin layer around every route: answers preflights itself and adds the allow headers.
http::Handler withCrossOrigin(http::Handler next);

} // namespace orvane::shell
