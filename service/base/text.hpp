#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::text {

std::string toLowerAscii(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);

// Compares secrets without leaking, through timing, where the first difference lies.
bool constantTimeEquals(std::string_view a, std::string_view b);

// A signed decimal integer: an optional "+" or "-" followed by one or more digits and nothing else,
// within the signed 64-bit range.
std::optional<std::int64_t> parseInt64(std::string_view s);

} // namespace orvane::text
