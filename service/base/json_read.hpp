#pragma once

#include "error.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

namespace orvane::json {

// A text that cannot be read gives an error naming the line and the column, never the text read there.

// Decodes the first JSON value of the text; whatever follows it is not read.
Result<nlohmann::json> parseFirstValue(std::string_view text);
// Decodes the whole text as one JSON value; anything but white space after it is an error.
Result<nlohmann::json> parseWhole(std::string_view text);

// The member for a field name: an exact match first, else the first member whose name equals it
// without regard to ASCII case. Null when the object has no such member (or is not an object).
const nlohmann::json* findMember(const nlohmann::json& object, std::string_view name);

} // namespace orvane::json
