#pragma once

// A blocking WebSocket client of the push channel, for tests.

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include <sys/socket.h>

namespace orvane::test {

namespace subscriber_detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A blocking WebSocket client; every read gives up after 10 s.
class Subscriber {
public:
    // Connects and upgrades; answers the upgrade's HTTP status (101 on success).
    // `from` is the loopback address the connection comes from; `origin` the page a browser would name.
    int open(std::uint16_t port, std::optional<std::string> headerKey, const std::string& target = "/api/live",
             const char* from = "127.0.0.1", std::optional<std::string> origin = std::nullopt) {
        auto& socket = ws_.next_layer();
        socket.open(tcp::v4());
        socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        timeval limit{10, 0};
        ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ws_.set_option(websocket::stream_base::decorator([headerKey, origin](websocket::request_type& req) {
            if (headerKey) req.set("X-API-Key", *headerKey);
            if (origin) req.set("Origin", *origin);
        }));
        websocket::response_type response;
        beast::error_code ec;
        ws_.handshake(response, "127.0.0.1:" + std::to_string(port), target, ec);
        return response.result_int();
    }
    void send(const std::string& text) { ws_.write(asio::buffer(text)); }
    // The next message, or the error that ended the wait.
    std::string next() {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        if (ec) return "error: " + ec.message();
        return beast::buffers_to_string(buffer.data());
    }
    websocket::close_reason closeReason() const { return ws_.reason(); }

private:
    asio::io_context io_;
    websocket::stream<tcp::socket> ws_{io_};
};

} // namespace subscriber_detail

using subscriber_detail::Subscriber;

} // namespace orvane::test
