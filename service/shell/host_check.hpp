#pragma once

#include "base/http.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

// Whether a request's "Host" names this machine as seen from itself (localhost, 127.0.0.0/8, ::1) or
// one of the configured names; the port is not looked at, letter case neither. A request without a
// "Host" comes from no browser and passes: the check defends the browser's same-origin rule against a
// page whose own name resolves to this machine (DNS rebinding), not the port against other programs.
bool hostAllowed(std::string_view host, const std::vector<std::string>& allowedHosts);

// Whether the request names an "Origin" and it is the origin the request is addressed to (its "Host",
// by http or https, letter case aside): sent by a page the service itself served.
bool fromOwnOrigin(const http::Request& req);

// Lets a request through only when hostAllowed with the service's "allowedHosts"; else 421.
http::Handler withKnownHost(http::Handler next);

} // namespace orvane::shell
