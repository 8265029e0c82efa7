#pragma once

#include "base/http.hpp"

#include <string>
#include <vector>

namespace orvane::shell {

// "/start": the page the browser opens when no start page is chosen. It says what the product does,
// asks for the game site's address, lists the sites used before and how to open a table. Served only
// under a loopback name, never in a frame, and with no key in it.
void startPageHandler(http::ResponseWriter& w, const http::Request& req);

// "/api/start", POST {"startUrl": "<address>"} from that page: checks the address, keeps it as the
// start page and sends the browser there; answers {"startUrl", "browser": whether the service's own
// browser was sent}. It holds no key, so only the start page itself may use it: the peer must be on
// a loopback address, "Host" a loopback name, "Origin" the same origin as "Host", "Sec-Fetch-Site"
// (when sent) "same-origin" and the body JSON; anything else is refused with 403. Once a start page
// is chosen it answers 409: later changes go through the keyed settings routes.
void startChoiceHandler(http::ResponseWriter& w, const http::Request& req);

std::string renderStartPage(const std::vector<std::string>& recentSites);

} // namespace orvane::shell
