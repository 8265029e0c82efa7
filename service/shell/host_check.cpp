/*
 * Decides by the "Host" and "Origin" headers whether a request is meant for this service.
 * withKnownHost wraps another handler and calls it only if hostAllowed accepts the name, which
 * hostName has first stripped of port, brackets, final dot and letter case.
 */
#include "host_check.hpp"

#include "base/config.hpp"
#include "base/refusal_log.hpp"
#include "base/text.hpp"

#include <boost/asio/ip/address.hpp>

namespace orvane::shell {

namespace {

// "Example.com:8081" -> "example.com", "[::1]:8081" -> "::1", "localhost." -> "localhost".
std::string hostName(std::string_view host) {
    // One colon alone marks a port; a bare "::1" has more and stays whole. A bracket left open
    // gives an empty name.
    std::string_view name = host;
    if (name.starts_with('[')) {
        auto close = name.find(']');
        name = close == std::string_view::npos ? std::string_view{} : name.substr(1, close - 1);
    } else if (auto colon = name.find(':'); colon != std::string_view::npos && name.find(':', colon + 1) == std::string_view::npos) {
        name = name.substr(0, colon);
    }
    if (name.ends_with('.')) name.remove_suffix(1);
    return text::toLowerAscii(name);
}

bool isLoopback(const std::string& name) {
    if (name == "localhost") return true;
    boost::system::error_code ec;
    // Parses numeric addresses only and looks no name up, so a name that resolves to this machine
    // is not taken for loopback.
    auto address = boost::asio::ip::make_address(name, ec);
    return !ec && address.is_loopback();
}

} // namespace

bool hostAllowed(std::string_view host, const std::vector<std::string>& allowedHosts) {
    if (host.empty()) return true;
    const std::string name = hostName(host);
    // Refused before the list is searched, where an entry that also shortens to nothing would
    // match.
    if (name.empty()) return false;
    if (isLoopback(name)) return true;
    for (const auto& allowed : allowedHosts)
        if (hostName(allowed) == name) return true;
    return false;
}

bool fromOwnOrigin(const http::Request& req) {
    const auto origin = req.headers.get("Origin");
    const std::string host = text::toLowerAscii(req.headers.value("Host"));
    if (!origin || host.empty()) return false;
    const std::string from = text::toLowerAscii(*origin);
    return from == "http://" + host || from == "https://" + host;
}

http::Handler withKnownHost(http::Handler next) {
    return [next = std::move(next)](http::ResponseWriter& w, const http::Request& req) {
        const std::string host = req.headers.value("Host");
        if (!hostAllowed(host, config().allowedHosts)) {
            log::refusal("[AUTH] 알 수 없는 Host 거부 - Method: %s, Path: %s, IP: %s, Host: %s", req.method, req.path,
                         req.remoteAddr, host);
            return http::writePlainError(w, 421, "Misdirected Request");
        }
        next(w, req);
    };
}

} // namespace orvane::shell
