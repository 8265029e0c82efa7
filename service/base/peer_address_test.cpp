/*
 * Tables of address texts with the host or counting key expected for each; a failure names the
 * input.
 */
#include "base/peer_address.hpp"

#include <gtest/gtest.h>

#include <utility>

using namespace orvane;

TEST(PeerHost, ThePortDoesNotCount) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1:50000", "127.0.0.1"}, {"[::1]:50000", "::1"}, {"::1", "::1"}, {"10.0.0.7", "10.0.0.7"}};
    for (auto [address, host] : cases) EXPECT_EQ(http::peerHost(address), host) << address;
}

TEST(PeerGroup, AnIpv6HostCountsByItsSlash64) {
    // Two hosts of one network must share a key, and ::1 with its lower half cleared is written as
    // plain "::".
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1:50000", "127.0.0.1"},
        {"[2001:db8:1:2:aaaa:bbbb:cccc:dddd]:50000", "2001:db8:1:2::/64"},
        {"[2001:db8:1:2::9]:1", "2001:db8:1:2::/64"},
        {"[::1]:50000", "::/64"},
        {"not an address", "not an address"},
    };
    for (auto [address, key] : cases) EXPECT_EQ(http::peerGroup(address), key) << address;
}
