#pragma once

#include "base/http.hpp"

namespace orvane::shell {

// "/api/stats": the archive's lifetime hit rates with their intervals beside the always-Banker
// record; "?shoe=current" for the shoe being read. Same key as the road.
void statsHandler(http::ResponseWriter& w, const http::Request& req);
// "/api/archive/clear", POST: deletes every archived shoe and prediction while the service reads on
// (archive::clearArchive); answers {"cleared":true}. Same key as the road.
void clearArchiveHandler(http::ResponseWriter& w, const http::Request& req);
// "/api/export": every archived scored prediction, "?format=csv" (the default) or "?format=json".
// Same key as the road.
void exportHandler(http::ResponseWriter& w, const http::Request& req);

// "/api/shoes": the archived shoes, newest first, a page at a time ("?page=", "?perPage="), of one
// table ("?table=" its name in the archive) and between two UTC days ("?from=", "?to=", YYYY-MM-DD).
// Same key as the road.
void shoesHandler(http::ResponseWriter& w, const http::Request& req);
// "/api/shoes/{id}": one archived shoe's hands in order and every scored turn. Same key as the road.
void shoeHandler(http::ResponseWriter& w, const http::Request& req);

} // namespace orvane::shell
