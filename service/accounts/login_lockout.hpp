#pragma once

// Failed administrator logins counted per address: an address that failed maxFailedLogins times within
// lockoutSeconds is turned away until that minute has passed, so passwords cannot be guessed at the
// rate the network allows.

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

// The whole seconds until the host may try again; nullopt when it may try now.
std::optional<std::int64_t> loginLockedFor(const std::string& host, std::int64_t now);
// Counts a failed login; true when this failure locks the host out.
bool recordFailedLogin(const std::string& host, std::int64_t now);
// A successful login clears the host's count.
void recordSuccessfulLogin(const std::string& host);

// Test hook: forgets every count.
void resetLoginLockouts();

} // namespace orvane::accounts
