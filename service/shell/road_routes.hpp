#pragma once

#include "base/api_key.hpp"
#include "base/http.hpp"
#include "reader/road_store.hpp"
#include "reader/tables.hpp"

#include <string>

namespace orvane::shell {

// "/": the live table page: it follows the push channel with scripts, and reloads itself every three
// seconds without.
void tablePageHandler(http::ResponseWriter& w, const http::Request& req);
// "/api/svgdata": the road as JSON for holders of the shared key.
void svgDataHandler(http::ResponseWriter& w, const http::Request& req);
// "/api/tables": the tables read, for holders of the shared key.
void tablesHandler(http::ResponseWriter& w, const http::Request& req);

// The table the request names with ?table=, else the focused one; nullptr after a 400 (a query that
// cannot be read) or a 404 (no table has the id) was written.
road::TablePtr requestedTableOrReply(http::ResponseWriter& w, const http::Request& req);

// The key check of the road endpoints: logs the access line, and a refusal as "[AUTH] <what> API 키
// 검증 실패" with a 401 reply. True when the request carries the shared key.
bool allowRoadRequest(http::ResponseWriter& w, const http::Request& req, std::string_view what);

std::string renderTablePage(const road::Road& road);
std::string htmlEscape(std::string_view text);

} // namespace orvane::shell
