/*
 * Makes and checks compact JWTs signed with HMAC-SHA256. sign joins the encoded header and claims
 * with a dot and appends the signature of that text; verify splits it again, checks the header and
 * signature, and reads the claims after that. Both refuse an empty key and keep no state, so the
 * caller supplies the key and the time.
 */
#include "token.hpp"

#include "base/json_read.hpp"
#include "base/json_writer.hpp"
#include "base/text.hpp"

#include <array>
#include <cmath>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace orvane::accounts::token {

namespace {

// A character's position is its 6-bit value; digitValue is the inverse and must change with it.
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int digitValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// what names the part in the error text. The part's own content is left out of it.
Result<nlohmann::json> decodeObject(std::string_view part, std::string_view what) {
    auto bytes = base64UrlDecode(part);
    if (!bytes) return fail("the token " + std::string(what) + " is not valid base64url");
    auto value = json::parseWhole(*bytes);
    if (!value || !value->is_object()) return fail("the token " + std::string(what) + " is not a JSON object");
    return std::move(*value);
}

} // namespace

std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    // The exact length without padding: 1 byte gives 2 characters, 2 give 3 and 3 give 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : bytes) {
        // Bits already written are pushed out at the top; the mask below picks the six that are
        // wanted.
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += alphabet[(bits >> count) & 0x3F];
        }
    }
    // Two or four bits may remain and are filled with zeros on the right. The byte "M" (01001101)
    // gives T for 010011 and then Q for 01 with four zeros, "TQ" with no = signs.
    if (count > 0) out += alphabet[(bits << (6 - count)) & 0x3F];
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    // A single character left over holds 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int value = digitValue(c);
        // Padding is refused here too, since = has no value.
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // Leftover bits must be zero, so that each byte string has exactly one spelling.
    if ((bits & ((1u << count) - 1)) != 0) return std::nullopt;
    return out;
}

// The 32-byte MAC becomes 43 characters, the form in which it stands in the token.
std::string signature(std::string_view signingInput, std::string_view key) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac.data(), &length);
    return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(mac.data()), length));
}

Result<std::string> sign(std::string_view username, std::int64_t exp, std::string_view key) {
    if (key.empty()) return fail("no token signing key is configured");
    json::Writer header;
    header.beginObject().key("alg").value("HS256").key("typ").value("JWT").endObject();
    json::Writer claims;
    claims.beginObject().key("exp").value(exp).key("username").value(username).endObject();
    std::string input = base64UrlEncode(header.text()) + "." + base64UrlEncode(claims.text());
    std::string mac = signature(input, key);
    return input + "." + mac;
}

// Drops fractions, so 10.9 counts as 10; nullopt means missing or not a number.
std::optional<double> numericDate(const nlohmann::json& claims, std::string_view name) {
    auto it = claims.find(std::string(name));
    if (it == claims.end() || !it->is_number()) return std::nullopt;
    return std::trunc(it->get<double>());
}

Result<nlohmann::json> verify(std::string_view compact, std::string_view key, std::int64_t now) {
    if (key.empty()) return fail("no token signing key is configured");
    auto firstDot = compact.find('.');
    // With no first dot, npos is passed on, so the test below covers both dots; adding 1 to npos
    // would wrap to 0.
    auto secondDot = firstDot == std::string_view::npos ? firstDot : compact.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || compact.find('.', secondDot + 1) != std::string_view::npos)
        return fail("the token does not have three parts");
    std::string_view signingInput = compact.substr(0, secondDot);

    auto header = decodeObject(compact.substr(0, firstDot), "header");
    if (!header) return std::unexpected(header.error());
    auto alg = header->find("alg");
    if (alg == header->end() || !alg->is_string()) return fail("the token header names no algorithm");
    // The header's own text stays out of the reason: it goes into a log line.
    if (alg->get<std::string>() != "HS256") return fail("the token is signed with another algorithm than HS256");

    // Checked apart from the match so that an unreadable signature gets its own reason.
    if (!base64UrlDecode(compact.substr(secondDot + 1))) return fail("the token signature is not valid base64url");
    if (!text::constantTimeEquals(signature(signingInput, key), compact.substr(secondDot + 1)))
        return fail("the token signature does not match");

    // Claims are only looked at once the signature has shown they come from us.
    auto claims = decodeObject(compact.substr(firstDot + 1, secondDot - firstDot - 1), "claims");
    if (!claims) return std::unexpected(claims.error());
    auto seconds = static_cast<double>(now);
    auto exp = numericDate(*claims, "exp");
    if (!exp) return fail("the token has no numeric exp claim");
    // A token whose exp equals now still passes.
    if (*exp < seconds) return fail("the token has expired");
    // Both claims are optional, but when present they must be numbers no later than now.
    for (const char* name : {"nbf", "iat"}) {
        if (!claims->contains(name)) continue;
        auto at = numericDate(*claims, name);
        if (!at) return fail(std::string("the token's ") + name + " claim is not a number");
        if (*at > seconds)
            return fail(std::string(name) == "nbf" ? "the token is not valid yet"
                                                   : "the token was issued in the future");
    }
    return std::move(*claims);
}

} // namespace orvane::accounts::token
