#include "reader/cdp_socket_impl.hpp"

#include <boost/asio/post.hpp>

namespace orvane::cdp {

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
