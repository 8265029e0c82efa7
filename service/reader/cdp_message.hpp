#pragma once

// What one text frame from the browser's DevTools endpoint says: the reply to a command, an event, or
// nothing the connection acts on.

#include "base/error.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace orvane::cdp {

// A DevTools event. sessionId is empty for events of the browser itself (target discovery).
struct Event {
    std::string method;
    nlohmann::json params;
    std::string sessionId;
};

// The reply to the command with this id: its "result" (an empty object when it has none), or the
// browser's error text.
struct Reply {
    std::int64_t id = 0;
    Result<nlohmann::json> result;
};

using Message = std::variant<std::monostate, Reply, Event>;

// Decodes a frame. A frame that is not a JSON object, has neither an integer "id" nor a text
// "method", or names its session with anything but a text, is nothing to act on (std::monostate):
// the browser never sends one, and no such frame may stop the connection.
Message decodeMessage(std::string_view text);

// Events the reader never uses but the Runtime domain sends once it is on (the road watch's binding
// needs it): the page's console output and its exceptions, as large and as frequent as the page
// likes. The connection drops them before they are parsed; the browser writes an event's method
// first, and a reply cannot begin this way.
bool droppedUnread(std::string_view text);

} // namespace orvane::cdp
