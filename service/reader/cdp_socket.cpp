#include "cdp_socket.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>

namespace orvane::cdp {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct Socket::Impl {
    asio::io_context ioc;
    websocket::stream<beast::tcp_stream> ws{ioc};
    beast::flat_buffer readBuffer;
    std::deque<std::string> writeQueue; // touched only on the thread in run()
    std::function<void(std::string_view)> onMessage;
    std::function<void(const std::string&)> onLost;

    void read();
    void writeNext();
    void lost(const beast::error_code& ec) {
        if (onLost) onLost("websocket: " + ec.message());
    }
};

void Socket::Impl::read() {
    ws.async_read(readBuffer, [this](beast::error_code ec, std::size_t) {
        if (ec) {
            lost(ec);
            return;
        }
        auto data = readBuffer.cdata();
        onMessage(std::string_view(static_cast<const char*>(data.data()), data.size()));
        readBuffer.consume(readBuffer.size());
        read();
    });
}

void Socket::Impl::writeNext() {
    ws.text(true);
    ws.async_write(asio::buffer(writeQueue.front()), [this](beast::error_code ec, std::size_t) {
        if (ec) {
            writeQueue.clear();
            lost(ec);
            return;
        }
        writeQueue.pop_front();
        if (!writeQueue.empty()) writeNext();
    });
}

Socket::Socket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Socket::~Socket() = default;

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
    impl->ws.read_message_max(256 * 1024 * 1024);
    return std::unique_ptr<Socket>(new Socket(std::move(impl)));
}

void Socket::startReading(std::function<void(std::string_view)> onMessage,
                          std::function<void(const std::string&)> onLost) {
    impl_->onMessage = std::move(onMessage);
    impl_->onLost = std::move(onLost);
    impl_->read();
}

void Socket::run() { impl_->ioc.run(); }

void Socket::send(std::string message) {
    Impl* s = impl_.get();
    asio::post(s->ioc, [s, message = std::move(message)]() mutable {
        s->writeQueue.push_back(std::move(message));
        if (s->writeQueue.size() == 1) s->writeNext();
    });
}

void Socket::close() {
    Impl* s = impl_.get();
    asio::post(s->ioc, [s] {
        beast::error_code ignored;
        beast::get_lowest_layer(s->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(s->ws).socket().close(ignored);
    });
}

} // namespace orvane::cdp
