/*
 * Splits option words and reads whole numbers strictly, reporting a bad number as an empty
 * optional.
 */
#include "command_line.hpp"

#include <charconv>

namespace orvane::cli {

OptionWord splitOptionWord(std::string_view word) {
    const auto eq = word.find('=');
    if (!word.starts_with("--") || eq == std::string_view::npos) return {std::string(word), std::nullopt};
    // Only the first equals sign splits: "--a=b=c" gives "--a" and "b=c", and "--a=" gives an
    // empty value rather than none.
    return {std::string(word.substr(0, eq)), std::string(word.substr(eq + 1))};
}

std::optional<std::uint64_t> parseWholeNumber(std::string_view text) {
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Parsing stops at the first non-digit, so "12x" is caught by the end pointer and an overflow
    // by the error code.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

} // namespace orvane::cli
