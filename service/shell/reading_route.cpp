/*
 * Answers the reading route with JSON after two gates, the key check and the table lookup, each of
 * which has already replied when it stops the request.
 */
#include "reading_route.hpp"

#include "road_routes.hpp"

#include "reader/table_reading.hpp"

namespace orvane::shell {

void readingHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!allowRoadRequest(w, req, "읽기 상태")) return;
    auto table = requestedTableOrReply(w, req);
    if (!table) return;
    w.header().set("Content-Type", "application/json");
    w.header().set("Cache-Control", "no-store");
    w.writeHeader(200);
    (void)w.write(road::toJson(road::tableReading(*table)) + "\n");
}

} // namespace orvane::shell
