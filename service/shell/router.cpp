/*
 * Picks the handler for a request path and puts the cross-origin headers around it. makeRouter,
 * makeAnswersAtOnceTest and makeLaneOf each hold their own route list and search it with
 * findRoute, so they must be built from the same routes to agree about a request. withCrossOrigin
 * wraps another handler and answers preflights without calling it.
 */
#include "router.hpp"

#include <algorithm>
#include <array>
#include <memory>

namespace orvane::shell {

namespace {

bool matches(const std::string& pattern, const std::string& path) {
    // The slash is part of the prefix: "/api/" takes "/api/x" but not "/api".
    if (pattern.ends_with('/')) return path.starts_with(pattern);
    return path == pattern;
}

constexpr const char* allowedRequestHeaders = "X-API-Key, Authorization, Content-Type";

constexpr std::array<std::string_view, 5> allowedMethods{"GET", "POST", "PUT", "DELETE", "OPTIONS"};

bool methodAllowed(std::string_view method) {
    return std::find(allowedMethods.begin(), allowedMethods.end(), method) != allowedMethods.end();
}

// A later match must be strictly longer, so the earlier of two identical patterns wins. The
// returned pointer is valid only while the table lives.
const Route* findRoute(const std::vector<Route>& table, const std::string& path) {
    const Route* best = nullptr;
    for (const auto& route : table)
        if (matches(route.pattern, path) && (!best || route.pattern.size() > best->pattern.size())) best = &route;
    return best;
}

} // namespace

http::Handler makeRouter(std::vector<Route> routes) {
    // Copies of the returned lambda share this one table instead of copying the routes.
    auto table = std::make_shared<const std::vector<Route>>(std::move(routes));
    return [table](http::ResponseWriter& w, const http::Request& req) {
        const Route* best = findRoute(*table, req.path);
        if (!best) {
            http::writePlainError(w, 404, "404 page not found");
            return;
        }
        best->handler(w, req);
    };
}

std::function<bool(const http::Request&)> makeAnswersAtOnceTest(std::vector<Route> routes) {
    auto table = std::make_shared<const std::vector<Route>>(std::move(routes));
    return [table](const http::Request& req) {
        const Route* route = findRoute(*table, req.path);
        // No route means the not-found reply, which needs nothing either.
        return !route || route->answersAtOnce;
    };
}

std::function<std::size_t(const http::Request&)> makeLaneOf(std::vector<Route> routes) {
    auto table = std::make_shared<const std::vector<Route>>(std::move(routes));
    return [table](const http::Request& req) -> std::size_t {
        const Route* route = findRoute(*table, req.path);
        return route ? route->lane : 0;
    };
}

http::Handler withCrossOrigin(http::Handler next) {
    return [next = std::move(next)](http::ResponseWriter& w, const http::Request& req) {
        auto origin = req.headers.get("Origin");
        bool hasOrigin = origin && !origin->empty();
        std::string requestedMethod = req.headers.value("Access-Control-Request-Method");
        // OPTIONS without Access-Control-Request-Method is no preflight and goes on to next.
        if (req.method == "OPTIONS" && !requestedMethod.empty()) {
            w.header().set("Vary", "Origin, Access-Control-Request-Method, Access-Control-Request-Headers");
            // A preflight for PATCH still ends in 204, but without the allow headers, so the
            // browser does not send the real request.
            if (hasOrigin && methodAllowed(requestedMethod)) {
                w.header().set("Access-Control-Allow-Origin", "*");
                w.header().set("Access-Control-Allow-Methods", requestedMethod);
                // Only what the routes read; no credentials (cookies) are ever meant.
                w.header().set("Access-Control-Allow-Headers", allowedRequestHeaders);
            }
            w.writeHeader(204);
            return;
        }
        // Set even when there is no Origin, so that caches keep replies with and without the allow
        // header apart.
        w.header().set("Vary", "Origin");
        if (hasOrigin && methodAllowed(req.method)) {
            w.header().set("Access-Control-Allow-Origin", "*");
        }
        next(w, req);
    };
}

} // namespace orvane::shell
