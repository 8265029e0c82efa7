// The DevTools message decoder over arbitrary frames: a reply, an event or nothing, never a crash or
// an exception (the decoder runs on the connection's I/O thread, where one would end the program).

#include "reader/cdp_message.hpp"

#include "fuzz/fuzz_target.hpp"

using namespace orvane;

ORVANE_FUZZ_TARGET(cdp_message) {
    const auto message = cdp::decodeMessage(fuzz::text(data));
    // What the connection drops unread is always one of the page's console or exception events, never
    // a reply some command waits for.
    if (cdp::droppedUnread(fuzz::text(data))) fuzz::require(!std::holds_alternative<cdp::Reply>(message), "no reply is dropped");
    if (const auto* reply = std::get_if<cdp::Reply>(&message)) {
        if (!reply->result) fuzz::require(!reply->result.error().message.empty(), "a browser error has a text");
    } else if (const auto* event = std::get_if<cdp::Event>(&message)) {
        fuzz::require(!event->params.is_discarded(), "an event's parameters are a JSON value");
    }
    return 0;
}
