#include "jsontext/parse_error.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace orvane::jsontext {

std::string parseErrorText(const std::exception& error) {
    const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&error);
    if (!parse) {
        if (dynamic_cast<const nlohmann::json::out_of_range*>(&error)) return "a number out of range";
        return "not valid JSON";
    }
    // "[json.exception.parse_error.101] parse error at line 1, column 15: <reason>; last read: '<text>'",
    // or without the text read "...: <reason>; expected <token kind>". Only the position and the reason
    // are the reader's own words.
    std::string_view what = parse->what();
    constexpr std::string_view at = "parse error at ";
    auto start = what.find(at);
    if (start == std::string_view::npos) return "not valid JSON at byte " + std::to_string(parse->byte);
    what.remove_prefix(start + at.size());
    auto colon = what.find(": ");
    if (colon == std::string_view::npos) return "not valid JSON at byte " + std::to_string(parse->byte);
    std::string position(what.substr(0, colon));
    std::string_view reason = what.substr(colon + 2);
    // What follows the text read (at times "; expected <token kind>") is cut with it: the text may
    // itself hold "; expected".
    reason = reason.substr(0, reason.find("; last read: "));
    return position + ": " + std::string(reason);
}

} // namespace orvane::jsontext
