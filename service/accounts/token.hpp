#pragma once

#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Administrator tokens: JSON Web Tokens in compact form, HMAC-SHA256 only.
namespace orvane::accounts::token {

std::string base64UrlEncode(std::string_view bytes);
// Unpadded base64url in its one canonical spelling; anything else is refused.
std::optional<std::string> base64UrlDecode(std::string_view text);

// The third part of a token: base64url of HMAC-SHA256 over "header.claims" under the key.
std::string signature(std::string_view signingInput, std::string_view key);

// A token with the header {"alg":"HS256","typ":"JWT"} and the claims {"exp":exp,"username":...}.
// Fails without a key: a token signed with an empty key would prove nothing.
Result<std::string> sign(std::string_view username, std::int64_t exp, std::string_view key);

// Checks a compact token and returns its claims object. Refused, with the reason as the error text:
// not three parts, bad base64url or JSON, an "alg" other than HS256 (so also "none"), a signature
// that does not match under the key, no numeric "exp", an "exp" earlier than now, and an "nbf" or
// "iat" later than now. Times are whole seconds; a token is still good during its "exp" second.
Result<nlohmann::json> verify(std::string_view compact, std::string_view key, std::int64_t now);

// A numeric date claim cut to whole seconds; empty when absent or not a number.
std::optional<double> numericDate(const nlohmann::json& claims, std::string_view name);

} // namespace orvane::accounts::token
