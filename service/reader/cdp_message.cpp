/*
 * Sorts a text frame into a reply, an event or nothing, checking each field's type before reading
 * it so that odd input falls through instead of throwing. An integer id decides first: such a
 * frame is a reply even if it also names a method. droppedUnread works on the raw text alone,
 * ahead of any parsing.
 */
#include "reader/cdp_message.hpp"

namespace orvane::cdp {

namespace {

// The browser's error text: its "message" with the "data" that details it. An error of another shape
// is given as its JSON text.
std::string errorText(const nlohmann::json& error) {
    auto dump = [](const nlohmann::json& value) {
        // The replace handler substitutes invalid UTF-8, where the default would throw.
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    if (!error.is_object()) return dump(error);
    auto message = error.find("message");
    if (message != error.end() && !message->is_string()) return dump(error);
    // An object without a message reads "error"; "No target" with data "frame 3" reads "No target
    // (frame 3)".
    std::string text = message == error.end() ? std::string("error") : message->get<std::string>();
    if (auto data = error.find("data"); data != error.end() && data->is_string())
        text += " (" + data->get<std::string>() + ")";
    return text;
}

} // namespace

Message decodeMessage(std::string_view text) {
    // Parsing without exceptions marks bad JSON as discarded.
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return {};
    if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
        Reply reply{id->get<std::int64_t>(), message.value("result", nlohmann::json::object())};
        // An error overrides a result if both are present.
        if (auto error = message.find("error"); error != message.end()) reply.result = fail(errorText(*error));
        return reply;
    }
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) return {};
    std::string sessionId;
    if (auto session = message.find("sessionId"); session != message.end()) {
        if (!session->is_string()) return {};
        sessionId = session->get<std::string>();
    }
    auto params = message.find("params");
    return Event{method->get<std::string>(), params == message.end() ? nlohmann::json::object() : std::move(*params),
                 std::move(sessionId)};
}

// Matches exact bytes, so a frame with other spacing or key order is simply parsed as usual.
bool droppedUnread(std::string_view text) {
    constexpr std::string_view head = R"({"method":")";
    if (!text.starts_with(head)) return false;
    text.remove_prefix(head.size());
    for (std::string_view method : {"Runtime.consoleAPICalled", "Runtime.exceptionThrown", "Runtime.exceptionRevoked"})
        if (text.starts_with(method) && text.substr(method.size()).starts_with('"')) return true;
    return false;
}

} // namespace orvane::cdp
