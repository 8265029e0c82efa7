/*
 * Pins the token functions to exact texts and exact refusal reasons. A published token is rebuilt
 * and checked first, then the strictness of base64url, then a token from sign(), and last a table
 * of tokens that verify() must refuse. sign() writes a fixed header and valid claims, so flawed
 * tokens are put together by forge() or cut from a good one. The current time goes into verify()
 * as a number, so no result depends on the clock.
 */
#include "token.hpp"

#include <gtest/gtest.h>

namespace orvane::accounts::token {
namespace {

// The HMAC SHA-256 example of the JSON Web Signature standard (RFC 7515, appendix A.1).
constexpr std::string_view exampleHeader = "{\"typ\":\"JWT\",\r\n \"alg\":\"HS256\"}";
constexpr std::string_view examplePayload =
    "{\"iss\":\"joe\",\r\n \"exp\":1300819380,\r\n \"http://example.com/is_root\":true}";
// Written in base64url; the test decodes it to the 64 key bytes before use.
constexpr std::string_view exampleKey =
    "AyM1SysPpbyDfgZld3umj1qzKObwVMkoqQ-EstJQLr_T-1qS0gZH75aKtMN3Yj0iPS4hcgUuTwjAzZr1Z9CAow";
constexpr std::string_view exampleToken =
    "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9"
    ".eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVlfQ"
    ".dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr std::int64_t exampleExp = 1300819380;

// Cuts at the last dot, which leaves "header.claims", the text that the signature covers.
std::string withoutSignature(const std::string& token) {
    return token.substr(0, token.rfind('.'));
}

TEST(Token, PublishedExampleIsReproducedAndVerified) {
    std::string key = base64UrlDecode(exampleKey).value();
    ASSERT_EQ(key.size(), 64u);
    std::string input = base64UrlEncode(exampleHeader) + "." + base64UrlEncode(examplePayload);
    // The line breaks and spaces inside the example JSON must survive, because the signature
    // covers these bytes and not the parsed values.
    EXPECT_EQ(input, withoutSignature(std::string(exampleToken)));
    EXPECT_EQ(signature(input, key), exampleToken.substr(exampleToken.rfind('.') + 1));

    // Taking exp itself as the current time shows that the last second still counts; one second
    // later the same token is refused.
    auto claims = verify(exampleToken, key, exampleExp);
    ASSERT_TRUE(claims) << claims.error().message;
    EXPECT_EQ((*claims)["iss"], "joe");
    EXPECT_FALSE(verify(exampleToken, key, exampleExp + 1));
}

TEST(Token, Base64UrlRoundTripAndStrictness) {
    // Lengths 0 to 6 cover full groups of three bytes as well as remainders of one and two.
    for (std::string_view bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\xfe\x00\x3e"})
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(bytes)), std::string(bytes));
    // The bits 111110 111111 1111(00) give 62, 63 and 60: the two characters that differ from
    // plain base64, then "8".
    EXPECT_EQ(base64UrlEncode("\xfb\xff"), "-_8");
    // "Z" holds 6 bits, too few for a byte. "Zh" would decode to "f" like "Zg", but its spare low
    // bits are not zero.
    for (std::string_view bad : {"Zg==", "Z", "Zh", "Zm9v+", "Zm9v/", "Zm 9v"})
        EXPECT_FALSE(base64UrlDecode(bad)) << bad;
}

// Signs any two texts, even ones that are not JSON, so a token can pass the signature check and
// reach the checks behind it.
std::string forge(std::string_view header, std::string_view claims, std::string_view key) {
    std::string input = base64UrlEncode(header) + "." + base64UrlEncode(claims);
    return input + "." + signature(input, key);
}

TEST(Token, SignedTokenCarriesExpiryAndName) {
    std::string tok = sign("root<&>", 1700000000, "k").value();
    EXPECT_EQ(base64UrlDecode(tok.substr(0, tok.find('.'))), R"({"alg":"HS256","typ":"JWT"})");
    auto claims = verify(tok, "k", 1700000000);
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["exp"], 1700000000);
    EXPECT_EQ((*claims)["username"], "root<&>");
    EXPECT_FALSE(sign("root", 1700000000, ""));
}

TEST(Token, RefusesEveryFlaw) {
    const std::string key = "abcdefghijklmnopqrstuvwxyz";
    const std::int64_t now = 1700000000;
    const std::string hs256 = R"({"alg":"HS256","typ":"JWT"})";
    const std::string good = forge(hs256, R"({"exp":1700000000,"username":"a"})", key);
    ASSERT_TRUE(verify(good, key, now));
    // A fraction does not stop a date from being numeric, and an nbf equal to now is already
    // reached.
    ASSERT_TRUE(verify(forge(hs256, R"({"exp":1700000000.9,"nbf":1700000000,"iat":1699999999.5})", key), key, now));

    struct Case {
        const char* name;
        std::string token;
        std::string reason;
    };
    // Each row must fail for its own reason. The "none" row ends in a dot, so it has three parts
    // and falls to the algorithm check. The cut signature has 41 of 43 characters, and a remainder
    // of one after groups of four cannot be base64url.
    const Case cases[] = {
        {"two parts", good.substr(0, good.rfind('.')), "the token does not have three parts"},
        {"four parts", good + ".x", "the token does not have three parts"},
        {"header not base64url", "e*." + good.substr(good.find('.') + 1), "the token header is not valid base64url"},
        {"header not JSON", forge("{alg", R"({"exp":1700000000})", key), "the token header is not a JSON object"},
        {"no algorithm", forge(R"({"typ":"JWT"})", R"({"exp":1700000000})", key),
         "the token header names no algorithm"},
        {"alg none", base64UrlEncode(R"({"alg":"none"})") + "." + base64UrlEncode(R"({"exp":1800000000})") + ".",
         "the token is signed with another algorithm than HS256"},
        {"HS512 with the right key", forge(R"({"alg":"HS512"})", R"({"exp":1800000000})", key),
         "the token is signed with another algorithm than HS256"},
        {"wrong key", forge(hs256, R"({"exp":1800000000})", "another key"), "the token signature does not match"},
        {"signature cut", good.substr(0, good.size() - 2), "the token signature is not valid base64url"},
        {"claims swapped under a valid signature",
         withoutSignature(forge(hs256, R"({"exp":1800000000})", key)) + good.substr(good.rfind('.')),
         "the token signature does not match"},
        {"claims not JSON", forge(hs256, "[1,", key), "the token claims is not a JSON object"},
        {"no exp", forge(hs256, R"({"username":"a"})", key), "the token has no numeric exp claim"},
        {"exp as text", forge(hs256, R"({"exp":"1800000000"})", key), "the token has no numeric exp claim"},
        {"expired", forge(hs256, R"({"exp":1699999999})", key), "the token has expired"},
        {"nbf ahead", forge(hs256, R"({"exp":1800000000,"nbf":1700000001})", key), "the token is not valid yet"},
        {"iat ahead", forge(hs256, R"({"exp":1800000000,"iat":1700000001})", key),
         "the token was issued in the future"},
        {"nbf as text", forge(hs256, R"({"exp":1800000000,"nbf":"0"})", key), "the token's nbf claim is not a number"},
    };
    for (const Case& c : cases) {
        auto result = verify(c.token, key, now);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.reason) << c.name;
    }
    // The token is good, so the reason shows that a missing key is reported before the signature
    // is compared.
    EXPECT_EQ(verify(good, "", now).error().message, "no token signing key is configured");
}

} // namespace
} // namespace orvane::accounts::token
