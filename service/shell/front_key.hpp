#pragma once

#include <string>

namespace orvane::front_testing {

// The API key of the services that the front's tests start in their own process.
inline const std::string key = "k3yK3yk3yK3yk3yK3yk3yK3yk";

} // namespace orvane::front_testing
