/*
 * Decides whether a username or password is acceptable by decoding it as UTF-8 and counting code
 * points, not bytes. Both checks go through one strict decoder, so malformed text is refused
 * before its length is considered.
 */
#include "account_rules.hpp"

#include <optional>
#include <vector>

namespace orvane::accounts {

namespace {

// The code points of a UTF-8 text; nullopt when it is not well-formed.
std::optional<std::vector<char32_t>> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        // A byte that cannot lead a sequence gives n = 0 and must stop here, since i would not
        // advance. The second test keeps text[i + k] in range when the text ends inside a
        // sequence.
        if (n == 0 || i + n > text.size()) return std::nullopt;
        // The mask drops the length bits of the lead byte. For "한" (ED 95 9C), n is 3 and the mask
        // 0x0F, so cp goes 0xD, 0x355, 0xD55C.
        char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
        out.push_back(cp);
        i += n;
    }
    return out;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

} // namespace

bool validUsername(std::string_view username) {
    auto points = codePoints(username);
    if (!points || points->empty() || points->size() > maxUsernameCharacters) return false;
    for (char32_t cp : *points)
        if (isControl(cp)) return false;
    return true;
}

bool validPassword(std::string_view password) {
    auto points = codePoints(password);
    return points && points->size() >= minPasswordCharacters;
}

} // namespace orvane::accounts
