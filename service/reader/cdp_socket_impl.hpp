#pragma once

// The state behind a Socket, shared by the file that opens it and the one that runs it. Only those two
// include this header: it brings in the WebSocket machinery.

#include "base/counted_notice.hpp"
#include "reader/cdp_socket.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <functional>
#include <chrono>
#include <cstdint>
#include <string>

namespace orvane::cdp {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct Socket::Impl {
    asio::io_context ioc;
    websocket::stream<beast::tcp_stream> ws{ioc};
    beast::flat_buffer readBuffer;
    bool dropping = false; // reading past the rest of an oversized message
    log::CountedNotice dropped; // messages read past for their size
    std::deque<std::string> writeQueue; // touched only on the thread in run()
    std::function<void(std::string_view)> onMessage;
    std::function<void(const std::string&)> onLost;

    void read();
    void noteDropped();
    void writeNext();
    void lost(const beast::error_code& ec) {
        if (onLost) onLost("websocket: " + ec.message());
    }
};

} // namespace orvane::cdp
