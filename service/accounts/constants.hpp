#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::accounts {

// Both files are bare names, so they are found in the service's working folder.
inline constexpr const char* usersFile = "users.json";
inline constexpr const char* adminFile = "admin.json";

// Permissions of "users.json": the password hashes are for the service's user alone.
inline constexpr int usersFileMode = 0600;

// No account request needs more; a larger body is refused before it is decoded.
inline constexpr std::size_t maxRequestBodyBytes = 64 * 1024;

inline constexpr std::int64_t tokenLifetimeSeconds = 24 * 60 * 60;

} // namespace orvane::accounts
