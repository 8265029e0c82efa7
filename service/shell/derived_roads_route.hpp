#pragma once

#include "base/http.hpp"
#include "reader/road_store.hpp"

#include <string>

namespace orvane::shell {

// "/api/roads": the three roads derived from the stored Big road and what each would add after a
// Banker or a Player hand, for holders of the shared key.
void roadsHandler(http::ResponseWriter& w, const http::Request& req);

// The answer's JSON form, from the road's outcomes as the engine reads them.
std::string derivedRoadsJson(const road::Road& road);

} // namespace orvane::shell
