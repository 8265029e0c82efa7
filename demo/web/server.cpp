/*
 * Serves HTTP requests over TCP by turning each into an http::Request, running the handler against
 * an in-memory response and sending the result back. startServer opens the listening socket and
 * returns the first step that fails as an error. The accept loop then runs on one background
 * thread and starts a detached thread for each connection. Those threads share one handler, which
 * must therefore cope with concurrent calls. Stopping ends the accept loop and joins its thread,
 * but does not wait for the connection threads.
 */
#include "server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <thread>

namespace orvane::demo {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

http::Request toRequest(const beast::http::request<beast::http::string_body>& in, const std::string& peer) {
    http::Request r;
    r.method = std::string(in.method_string());
    r.target = std::string(in.target());
    r.path = r.target.substr(0, r.target.find('?'));
    for (const auto& field : in) r.headers.add(std::string(field.name_string()), std::string(field.value()));
    r.body = in.body();
    r.remoteAddr = peer;
    return r;
}

// A connection owns its own I/O context, so that a connection still being served never depends on a
// server that has been stopped and destroyed.
struct Connection {
    asio::io_context io;
    tcp::socket socket{io};
};

void serveConnection(std::shared_ptr<Connection> connection, std::shared_ptr<const http::Handler> handler) {
    tcp::socket& socket = connection->socket;
    beast::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    const std::string peer = ec ? std::string() : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    // Lives outside the loop because a read may take in bytes of the next request, which the
    // following read needs.
    beast::flat_buffer buffer;
    for (;;) {
        beast::http::request<beast::http::string_body> in;
        beast::http::read(socket, buffer, in, ec);
        if (ec) break; // the peer closed, or sent something that is not HTTP

        http::MemoryResponseWriter out;
        (*handler)(out, toRequest(in, peer));

        // A handler that never set a status leaves 0, which is sent as 200.
        beast::http::response<beast::http::string_body> reply{
            static_cast<beast::http::status>(out.statusCode == 0 ? 200 : out.statusCode), in.version()};
        // insert keeps earlier fields of the same name, where set would replace them.
        for (const auto& [name, value] : out.headers.fields()) reply.insert(name, value);
        reply.body() = std::move(out.body);
        reply.keep_alive(in.keep_alive());
        // Sets Content-Length from the body, so it has to come after the body is in place.
        reply.prepare_payload();
        beast::http::write(socket, reply, ec);
        if (ec || !reply.keep_alive()) break;
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
}

class BeastServer : public Server {
public:
    BeastServer(std::unique_ptr<asio::io_context> io, tcp::acceptor acceptor,
                std::shared_ptr<const http::Handler> handler)
        : io_(std::move(io)), acceptor_(std::move(acceptor)), handler_(std::move(handler)) {
        // Read back from the socket, since port 0 lets the system choose.
        port_ = acceptor_.local_endpoint().port();
        // Queued before the thread starts, because run returns at once when the context has no
        // work.
        acceptNext();
        thread_ = std::thread([this] { io_->run(); });
    }
    ~BeastServer() override { stop(); }

    unsigned short port() const override { return port_; }

    void stop() override {
        if (!thread_.joinable()) return;
        // The acceptor is closed on the I/O thread, the one that uses it. The pending accept then
        // ends without queuing another, run is out of work and the join returns. A second stop
        // finds no joinable thread and does nothing.
        asio::post(*io_, [this] {
            beast::error_code ec;
            acceptor_.close(ec);
        });
        thread_.join();
    }

private:
    void acceptNext() {
        auto connection = std::make_shared<Connection>();
        acceptor_.async_accept(connection->socket, [this, connection](const beast::error_code& ec) {
            if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
            if (!ec) std::thread(serveConnection, connection, handler_).detach();
            acceptNext();
        });
    }

    // Declared before acceptor_ so that it is destroyed after it.
    std::unique_ptr<asio::io_context> io_;
    tcp::acceptor acceptor_;
    std::shared_ptr<const http::Handler> handler_;
    unsigned short port_ = 0;
    std::thread thread_;
};

} // namespace

Result<std::unique_ptr<Server>> startServer(const std::string& host, unsigned short port, http::Handler handler) {
    auto io = std::make_unique<asio::io_context>();
    beast::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) return fail("bad listen address " + host + ": " + ec.message());
    tcp::acceptor acceptor(*io);
    const tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail("listen tcp " + host + ":" + std::to_string(port) + ": " + ec.message());
    return std::make_unique<BeastServer>(std::move(io), std::move(acceptor),
                                         std::make_shared<const http::Handler>(std::move(handler)));
}

} // namespace orvane::demo
