#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::files {

inline constexpr std::size_t maxSettingsBytes = std::size_t{1} << 20;
inline constexpr std::size_t maxAccountsBytes = std::size_t{16} << 20;

// The whole content of a file that holds secrets or decides who gets in (the settings, the account
// files), read only when it is the user's own: opened without following a link and without waiting
// (a FIFO or a device at the path can neither block nor flood the reader), a regular file of at most
// maxBytes, owned by this process's user and writable by no group and no other user. nullopt when
// nothing is at the path; otherwise an error naming the file and, for the ownership rules, its mode.
std::expected<std::optional<std::string>, std::string> readOwnFile(const std::filesystem::path& path,
                                                                   std::size_t maxBytes);

// The same rules without the read: for a file checked at start-up and read again later.
std::expected<void, std::string> checkOwnFile(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace orvane::files
