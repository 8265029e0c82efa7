/*
 * Turns JSON text into values, with the parser's exceptions caught here and returned as errors,
 * and looks up object members by name.
 */
#include "json_read.hpp"

#include "text.hpp"

#include "jsontext/parse_error.hpp"

#include <sstream>

namespace orvane::json {

// For "1 2" this gives 1, where parseWhole gives an error.
Result<nlohmann::json> parseFirstValue(std::string_view text) {
    try {
        std::istringstream in{std::string(text)};
        nlohmann::json value;
        in >> value; // reads one value and stops, like a stream decoder
        return value;
    } catch (const std::exception& e) {
        return fail(jsontext::parseErrorText(e));
    }
}

Result<nlohmann::json> parseWhole(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        return fail(jsontext::parseErrorText(e));
    }
}

const nlohmann::json* findMember(const nlohmann::json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    if (auto it = object.find(std::string(name)); it != object.end()) return &*it;
    // The library's default object is sorted by key, so "first" means key order, not text order:
    // asking for "id" among "Id" and "ID" finds "ID".
    for (auto it = object.begin(); it != object.end(); ++it)
        if (text::equalsIgnoreCase(it.key(), name)) return &*it;
    return nullptr;
}

} // namespace orvane::json
