// Token verification over arbitrary texts. The first byte picks how the rest is used: as a whole token
// (the signature almost never matches, so this reaches the header checks), as a header and claims in
// plain JSON, one line each, that the target encodes and signs itself (this reaches the claims
// checks), or as a user name to sign and verify.

#include "accounts/token.hpp"

#include "fuzz/fuzz_target.hpp"

using namespace orvane;
using namespace orvane::accounts;

namespace {

constexpr std::string_view key = "fuzz-signing-key-0123456789";
constexpr std::int64_t now = 1'800'000'000;

} // namespace

ORVANE_FUZZ_TARGET(token) {
    fuzz::Reader in(data);
    const std::uint8_t mode = in.byte() % 3;
    const std::string_view rest = fuzz::text(in.rest());

    auto decoded = token::base64UrlDecode(rest);
    if (decoded) fuzz::require(token::base64UrlEncode(*decoded) == rest, "base64url has one spelling per byte string");
    fuzz::require(token::base64UrlDecode(token::base64UrlEncode(rest)) == std::string(rest), "base64url round trip");

    if (mode == 0) {
        auto claims = token::verify(rest, key, now);
        if (claims) fuzz::require(claims->is_object(), "verified claims are an object");
    } else if (mode == 1) {
        const auto lineEnd = rest.find('\n');
        const std::string_view header = rest.substr(0, lineEnd);
        const std::string_view body = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 1);
        std::string compact = token::base64UrlEncode(header) + "." + token::base64UrlEncode(body);
        compact += "." + token::signature(compact, key);
        auto claims = token::verify(compact, key, now);
        if (claims) {
            fuzz::require(claims->is_object(), "verified claims are an object");
            auto exp = token::numericDate(*claims, "exp");
            fuzz::require(exp && *exp >= static_cast<double>(now), "a verified token has not expired");
        }
    } else {
        auto signed_ = token::sign(rest, now, key);
        if (!signed_) return 0;
        auto claims = token::verify(*signed_, key, now);
        fuzz::require(claims.has_value(), "a token just signed verifies");
        auto username = claims->find("username");
        fuzz::require(username != claims->end() && username->is_string(), "a signed token names its user");
        auto other = token::verify(*signed_, "another-signing-key-0123", now);
        fuzz::require(!other, "another key refuses the token");
        auto late = token::verify(*signed_, key, now + 1);
        fuzz::require(!late, "a token is refused after its exp second");
    }
    return 0;
}
