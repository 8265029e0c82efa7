// Opening a DevTools WebSocket: the TCP connection and the handshake. Kept apart from the running
// socket because the handshake alone is about half the compile time of the two.

#include "reader/cdp_socket_impl.hpp"

#include <boost/asio/connect.hpp>

#include <chrono>

namespace orvane::cdp {

Result<std::unique_ptr<Socket>> Socket::connect(const std::string& host, unsigned short port, const std::string& path) {
    auto impl = std::make_unique<Impl>();
    beast::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (ec) return fail("devtools address " + host + ": " + ec.message());

    beast::error_code result = asio::error::would_block;
    auto& stream = beast::get_lowest_layer(impl->ws);
    // The browser answers on loopback at once or not at all; do not wait for ever on a stuck port.
    stream.expires_after(std::chrono::seconds(10));
    stream.async_connect(tcp::endpoint(address, port), [&](beast::error_code connectError) {
        if (connectError) {
            result = connectError;
            return;
        }
        impl->ws.async_handshake(host + ":" + std::to_string(port), path,
                                 [&](beast::error_code handshakeError) { result = handshakeError; });
    });
    impl->ioc.run();
    if (result) return fail("devtools connect " + host + ":" + std::to_string(port) + ": " + result.message());
    impl->ioc.restart();
    stream.expires_never();
    // Commands are small and answered at once; waiting to coalesce them only adds delay.
    stream.socket().set_option(tcp::no_delay(true), ec);
    // Messages are bounded by the reading itself (maxMessageBytes), which drops an oversized one and
    // keeps the connection; the stream's own limit would end the connection.
    impl->ws.read_message_max(0);
    return std::unique_ptr<Socket>(new Socket(std::move(impl)));
}

} // namespace orvane::cdp
