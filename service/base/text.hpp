#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::text {

std::string toLowerAscii(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);

// A page's address without its query and fragment: what names a table, so that a session token or an
// anchor in the address does not make it another table.
std::string withoutQueryOrFragment(std::string_view url);

// Compares secrets without leaking, through timing, where the first difference lies.
bool constantTimeEquals(std::string_view a, std::string_view b);

// A signed decimal integer: an optional "+" or "-" followed by one or more digits and nothing else,
// within the signed 64-bit range.
std::optional<std::int64_t> parseInt64(std::string_view s);

// How many bytes the well-formed UTF-8 sequence at text[i] takes; 1 for a byte that starts none (a
// stray continuation, an overlong form, a surrogate, a value past U+10FFFF, a cut sequence).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// Characters that a viewer applying bidirectional text would use to show a line in another order
// than it was written (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), and the line and
// paragraph separators (U+2028, U+2029), which some viewers break lines at.
bool rewritesLine(unsigned codePoint);

// A text a page chose (a window's title, its address) as it may be shown to the player: without
// control characters and the characters rewritesLine names, bytes that are not well-formed UTF-8
// replaced by U+FFFD, and at most maxBytes long, cut between characters.
std::string pageText(std::string_view text, std::size_t maxBytes);

} // namespace orvane::text
