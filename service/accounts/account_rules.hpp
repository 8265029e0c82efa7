#pragma once

#include "base/error.hpp"

#include <cstddef>
#include <string_view>

// What an account the administrator adds or changes must hold: a name someone can type and read back
// in a listing or a log, and a password that is not trivially guessed.
namespace orvane::accounts {

inline constexpr std::size_t maxUsernameCharacters = 64;
inline constexpr std::size_t minPasswordCharacters = 8;

inline constexpr std::string_view invalidUsernameMessage = "Invalid username: 1 to 64 characters, no control characters";
inline constexpr std::string_view invalidPasswordMessage = "Invalid password: at least 8 characters";

// 1 to 64 characters of well-formed UTF-8, none of them a control character (C0, DEL or C1).
bool validUsername(std::string_view username);
// At least 8 characters of well-formed UTF-8.
bool validPassword(std::string_view password);

} // namespace orvane::accounts
