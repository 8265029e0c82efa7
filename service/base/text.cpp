/*
 * Locale-independent byte-string helpers: ASCII case folding, strict integer parsing, comparison
 * of secrets and the filtering of text chosen by a page. The case-insensitive functions share one
 * folding helper, so they agree on which bytes match, and bytes outside A to Z, UTF-8 ones
 * included, pass through it unchanged. pageText steps through its input by the lengths
 * utf8SequenceLength returns, and decodes a three-byte character for rewritesLine only after that
 * check has accepted it. Nothing is kept between calls.
 */
#include "text.hpp"

#include <algorithm>
#include <charconv>

#include <openssl/crypto.h>

namespace orvane::text {

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
} // namespace

std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::string withoutQueryOrFragment(std::string_view url) {
    // With neither character present the search gives npos, and substr then keeps the whole
    // address.
    return std::string(url.substr(0, url.find_first_of("?#")));
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads b for as long as a lasts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

bool containsIgnoreCase(std::string_view haystack, std::string_view needle) {
    return toLowerAscii(haystack).find(toLowerAscii(needle)) != std::string::npos;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // The length is not secret; the content is compared in time independent of where it differs.
    if (a.size() != b.size()) return false;
    // An empty view may hold a null data pointer, so it is answered before CRYPTO_memcmp is
    // reached.
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::int64_t> parseInt64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A second sign fails here: "+-3" has become "-3", which is not all digits.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // from_chars takes a minus but no plus, so only the minus is put back. Converting with the
    // sign in place lets INT64_MIN through, whose magnitude alone would overflow.
    std::string digits = negative ? "-" + std::string(s) : std::string(s);
    std::int64_t value = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = at(0);
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF; // bounds of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // be a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else return 1;
    // The length is tested first, so that at(1) is not read past the end of a cut sequence.
    if (i + n > text.size() || at(1) < low || at(1) > high) return 1;
    for (std::size_t k = 2; k < n; ++k)
        if ((at(k) & 0xC0) != 0x80) return 1;
    return n;
}

bool rewritesLine(unsigned codePoint) {
    return codePoint == 0x200E || codePoint == 0x200F || (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0x2028 || codePoint == 0x2029;
}

std::string pageText(std::string_view text, std::size_t maxBytes) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text, i);
        const auto first = static_cast<unsigned char>(text[i]);
        std::string_view piece = text.substr(i, n);
        i += n;
        if (n == 1 && (first < 0x20 || first == 0x7F)) continue;
        if (n == 1 && first >= 0x80) piece = "\xEF\xBF\xBD"; // not part of any well-formed character
        if (n == 2 && first == 0xC2 && static_cast<unsigned char>(piece[1]) < 0xA0) continue; // C1 controls
        if (n == 3) {
            const unsigned codePoint = ((first & 0x0Fu) << 12) | ((static_cast<unsigned char>(piece[1]) & 0x3Fu) << 6) |
                                       (static_cast<unsigned char>(piece[2]) & 0x3Fu);
            if (rewritesLine(codePoint)) continue;
        }
        // Stops at the first character that does not fit instead of trying shorter ones after it,
        // so the result has no gap. A replacement counts as its own three bytes.
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
    }
    return out;
}

} // namespace orvane::text
