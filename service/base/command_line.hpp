#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the programs' command-line readers share.
namespace orvane::cli {

// One word of a command line: "--name=value" gives the name and its value; any other word is a name
// alone, whose value, if it takes one, is the next word.
struct OptionWord {
    std::string name;
    std::optional<std::string> value;
};

OptionWord splitOptionWord(std::string_view word);

// Decimal digits and nothing else, within 64 bits.
std::optional<std::uint64_t> parseWholeNumber(std::string_view text);

} // namespace orvane::cli
