#pragma once

// Failed logins (of both login routes) counted per address: an address that failed maxFailedLogins
// times within lockoutSeconds is turned away until that minute has passed, its right password
// included, so passwords cannot be guessed at the rate the network allows. On top of that, password
// checks are capped for the whole service per second, whatever address asks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::accounts {

inline constexpr int maxFailedLogins = 10;
inline constexpr std::int64_t lockoutSeconds = 60;

// The address part of a peer address ("127.0.0.1:50000" → "127.0.0.1", "[::1]:50000" → "::1"): a
// client chooses its port freely, so the port must not count.
std::string peerHost(std::string_view remoteAddr);

// The key failures are counted under: the IPv4 address, or an IPv6 address's /64 network ("2001:db8::/64"),
// since one IPv6 host commonly holds the whole /64.
std::string loginThrottleKey(std::string_view remoteAddr);

inline constexpr int maxPasswordChecksPerSecond = 20;
// Accounts for one password check in the current second; false when the second's checks are used up.
bool admitPasswordCheck(std::int64_t nowMs);

// The whole seconds until the host may try again; nullopt when it may try now.
std::optional<std::int64_t> loginLockedFor(const std::string& host, std::int64_t now);
// Counts a failed login; true when this failure locks the host out.
bool recordFailedLogin(const std::string& host, std::int64_t now);
// A successful login clears the host's count.
void recordSuccessfulLogin(const std::string& host);

// Test hook: forgets every count.
void resetLoginLockouts();

} // namespace orvane::accounts
