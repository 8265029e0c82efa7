#pragma once

#include "base/http.hpp"

namespace orvane::shell {

// The service's route table wrapped in the cross-origin layer.
http::Handler buildRouteTable();

} // namespace orvane::shell
