#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::demo {

// Replaces each {{NAME}} of the page with its value. Values are put in as given: callers pass only
// texts of their own making (numbers, skin names, JSON from the project's writer, which escapes <, >
// and & so that it is safe inside a script element).
std::string fillTemplate(std::string_view page,
                         std::initializer_list<std::pair<std::string_view, std::string_view>> values);

} // namespace orvane::demo
