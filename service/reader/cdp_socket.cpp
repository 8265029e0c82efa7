/*
 * Reads and writes an already connected WebSocket on the single thread inside run(). Each finished
 * read starts the next, and send and close post their work to that thread, so the stream and the
 * write queue need no lock. startReading comes before run, which returns once no work is left.
 */
#include "reader/cdp_socket_impl.hpp"

#include "base/log.hpp"

#include <boost/asio/post.hpp>

#include <utility>

namespace orvane::cdp {

namespace {
// The size is checked after each piece, so a message can pass maxMessageBytes by at most this much
// before it is dropped.
constexpr std::size_t readPieceBytes = 256 * 1024;
constexpr std::size_t keptBufferBytes = 4 * 1024 * 1024;
} // namespace

void Socket::Impl::read() {
    // Read in pieces, so that a message's size is known before it is held whole.
    ws.async_read_some(readBuffer, readPieceBytes, [this](beast::error_code ec, std::size_t) {
        if (ec) {
            lost(ec);
            return;
        }
        if (!dropping && readBuffer.size() > maxMessageBytes) dropping = true;
        // Once over the limit, each further piece is discarded on arrival until the message ends,
        // so memory stops growing while the connection lives on.
        if (dropping) readBuffer.consume(readBuffer.size());
        if (ws.is_message_done()) {
            if (dropping) {
                dropping = false;
                noteDropped();
            } else {
                auto data = readBuffer.cdata();
                // The view points into readBuffer and is valid only until the consume below.
                onMessage(std::string_view(static_cast<const char*>(data.data()), data.size()));
            }
            readBuffer.consume(readBuffer.size());
            // What a large message grew the buffer to is given back.
            if (readBuffer.capacity() > keptBufferBytes) readBuffer.shrink_to_fit();
        }
        read();
    });
}

void Socket::Impl::noteDropped() {
    if (const auto count = log::countNotice(dropped, std::chrono::steady_clock::now()); count > 0)
        log::printf("[CRAWLER] 브라우저 메시지가 %d바이트를 넘어 버렸습니다 (1분 동안 %d건)", maxMessageBytes, count);
}

// The stream allows one write at a time. The message stays at the front of the queue until its
// write completes, because the buffer only refers to its bytes.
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
// Defined here because deleting Impl needs its full type, which the header only declares.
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
        // A size of one means no write is running. If A is being written when B is queued, the
        // size is two and A's completion starts B.
        if (s->writeQueue.size() == 1) s->writeNext();
    });
}

// Ends the TCP connection without a WebSocket closing handshake. The pending read then fails,
// which reports the loss and starts no further read; errors from a repeated close are ignored.
void Socket::close() {
    Impl* s = impl_.get();
    asio::post(s->ioc, [s] {
        beast::error_code ignored;
        beast::get_lowest_layer(s->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(s->ws).socket().close(ignored);
    });
}

} // namespace orvane::cdp
