#pragma once

#include "base/http.hpp"

namespace orvane {

// The key check of every keyed route: the request carries the shared key in "X-API-Key", compared in
// constant time. A service configured without a key lets no request through.
bool hasApiKey(const http::Request& req);

} // namespace orvane
