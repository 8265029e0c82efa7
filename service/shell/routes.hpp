#pragma once

#include "http_server.hpp"

#include "base/http.hpp"

namespace orvane::shell {

// The service's route table wrapped in the cross-origin layer.
http::Handler buildRouteTable();

// Password checks waiting or running at most; a login past that is answered 503.
inline constexpr std::size_t maxQueuedPasswordChecks = 32;

// The server settings for that table: which of its routes answer at once, on the connection's thread.
ServerOptions frontOptions();

} // namespace orvane::shell
