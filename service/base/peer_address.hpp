#pragma once

// What a peer's address says of the peer, for the rules that count requests per peer.

#include <string>
#include <string_view>

namespace orvane::http {

// The address part of a peer address ("127.0.0.1:50000" → "127.0.0.1", "[::1]:50000" → "::1"): a
// client chooses its port freely, so the port must not count.
std::string peerHost(std::string_view remoteAddr);

// What one peer's requests are counted under: the IPv4 address, or an IPv6 address's /64 network
// ("2001:db8::/64"), since one IPv6 host commonly holds the whole /64.
std::string peerGroup(std::string_view remoteAddr);

} // namespace orvane::http
