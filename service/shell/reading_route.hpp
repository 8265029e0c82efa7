#pragma once

#include "base/http.hpp"

namespace orvane::shell {

// "/api/reading": when the service last read the table and the tie marks it saw on the Big road,
// for holders of the shared key. Served beside the road so that the road's records stay as they are.
void readingHandler(http::ResponseWriter& w, const http::Request& req);

} // namespace orvane::shell
