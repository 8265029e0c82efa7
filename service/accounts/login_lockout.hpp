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
