/*
 * Reduces a peer's address text to its host, and the host to the key its requests are counted
 * under; text that does not parse as IPv6 is passed on as it stands.
 */
#include "base/peer_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace orvane::http {

std::string peerHost(std::string_view remoteAddr) {
    if (remoteAddr.starts_with('[')) {
        auto close = remoteAddr.find(']');
        if (close != std::string_view::npos) return std::string(remoteAddr.substr(1, close - 1));
    }
    auto colon = remoteAddr.rfind(':');
    // More than one colon without brackets is an IPv6 address without a port.
    if (colon == std::string_view::npos || remoteAddr.find(':') != colon) return std::string(remoteAddr);
    return std::string(remoteAddr.substr(0, colon));
}

std::string peerGroup(std::string_view remoteAddr) {
    std::string host = peerHost(remoteAddr);
    std::array<unsigned char, 16> bytes{};
    if (host.find(':') == std::string::npos || ::inet_pton(AF_INET6, host.c_str(), bytes.data()) != 1) return host;
    // The last 8 of the 16 bytes are the host's half: 2001:db8:1:2::9 becomes 2001:db8:1:2::
    // before the suffix is added.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    char text[INET6_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET6, bytes.data(), text, sizeof text)) return host;
    return std::string(text) + "/64";
}

} // namespace orvane::http
