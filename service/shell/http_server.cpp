#include "http_server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace orvane::shell {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string peerText(const tcp::endpoint& ep) {
    auto addr = ep.address();
    if (addr.is_v6() && addr.to_v6().is_v4_mapped())
        addr = asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6());
    std::string host = addr.to_string();
    if (addr.is_v6()) host = "[" + host + "]";
    return host + ":" + std::to_string(ep.port());
}

std::string trimOws(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return std::string(v);
}

// Sends the reply on the connection's own thread. The body goes out in one piece with its length.
class BeastWriter : public http::ResponseWriter {
public:
    BeastWriter(tcp::socket& socket, unsigned version, bool keepAlive)
        : socket_(socket), version_(version), keepAlive_(keepAlive) {}

    http::Headers& header() override { return headers_; }
    void writeHeader(int status) override {
        if (status_ == 0) status_ = status;
    }
    Result<std::size_t> write(std::string_view body) override {
        if (sent_) return fail("the reply has already been sent");
        if (status_ == 0) status_ = 200;
        if (!body.empty() && !headers_.has("Content-Type")) headers_.set("Content-Type", "text/plain; charset=utf-8");
        auto sent = send(body);
        if (!sent) return std::unexpected(sent.error());
        return body.size();
    }
    // Sends a reply without a body if the handler wrote none.
    Result<void> finish() {
        if (sent_) return {};
        if (status_ == 0) status_ = 200;
        return send({});
    }
    bool keepAlive() const { return keepAlive_; }

private:
    Result<void> send(std::string_view body) {
        sent_ = true;
        bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(status_), version_};
        for (const auto& [name, value] : headers_.fields()) res.insert(name, value);
        res.keep_alive(keepAlive_);
        res.body().assign(body);
        // A 204 or 304 reply carries no body and so no length either.
        if (status_ != 204 && status_ != 304) res.prepare_payload();
        beast::error_code ec;
        bhttp::write(socket_, res, ec);
        if (ec) return fail("write tcp: " + ec.message());
        return {};
    }

    tcp::socket& socket_;
    unsigned version_;
    bool keepAlive_;
    http::Headers headers_;
    int status_ = 0;
    bool sent_ = false;
};

void refuse(tcp::socket& socket, bhttp::status status, std::string_view message) {
    bhttp::response<bhttp::string_body> res{status, 11};
    res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    res.set(bhttp::field::connection, "close");
    res.body() = std::string(message);
    res.prepare_payload();
    beast::error_code ec;
    bhttp::write(socket, res, ec);
}

class BeastServer : public Server {
public:
    explicit BeastServer(http::Handler handler) : acceptor_(context_), handler_(std::move(handler)) {}

    ~BeastServer() override { stop(); }

    Result<void> open(const std::string& host, std::uint16_t port) {
        std::string where = "listen tcp " + host + ":" + std::to_string(port) + ": ";
        beast::error_code ec;
        tcp::endpoint endpoint;
        if (host.empty()) {
            endpoint = tcp::endpoint(tcp::v6(), port);
            acceptor_.open(endpoint.protocol(), ec);
            if (!ec) acceptor_.set_option(asio::ip::v6_only(false), ec);
            if (ec) {
                // No IPv6 on this machine: every IPv4 address instead.
                beast::error_code ignored;
                if (acceptor_.is_open()) acceptor_.close(ignored);
                endpoint = tcp::endpoint(tcp::v4(), port);
                ec.clear();
                acceptor_.open(endpoint.protocol(), ec);
            }
        } else {
            auto address = asio::ip::make_address(host, ec);
            if (ec) return fail(where + ec.message());
            endpoint = tcp::endpoint(address, port);
            acceptor_.open(endpoint.protocol(), ec);
        }
        if (ec) return fail(where + "socket: " + ec.message());
        acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
        acceptor_.bind(endpoint, ec);
        if (ec) return fail(where + "bind: " + ec.message());
        acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) return fail(where + ec.message());
        port_ = acceptor_.local_endpoint(ec).port();
        return {};
    }

    std::uint16_t port() const override { return port_; }

    Result<void> serve() override {
        while (true) {
            auto socket = std::make_shared<tcp::socket>(context_);
            beast::error_code ec;
            acceptor_.accept(*socket, ec);
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return {};
                if (!ec) {
                    connections_.insert(socket->native_handle());
                    ++active_;
                }
            }
            if (ec) {
                if (ec == asio::error::connection_aborted || ec == asio::error::interrupted) continue;
                if (ec == asio::error::no_descriptors) {
                    // Out of file descriptors: wait for connections to close instead of spinning.
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                return fail("accept tcp: " + ec.message());
            }
            std::thread([this, socket] { serveConnection(*socket); }).detach();
        }
    }

    void stop() override {
        std::unique_lock lock(mutex_);
        if (!stopping_) {
            stopping_ = true;
            // shutdown() wakes a thread blocked in accept() or read() on these sockets.
            ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
            for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
        }
        idle_.wait(lock, [this] { return active_ == 0; });
    }

private:
    void serveConnection(tcp::socket& socket) {
        beast::error_code ec;
        auto remote = socket.remote_endpoint(ec);
        std::string remoteAddr = ec ? std::string() : peerText(remote);
        beast::flat_buffer buffer{8192};
        while (true) {
            bhttp::request_parser<bhttp::string_body> parser;
            parser.header_limit(maxHeaderBytes);
            parser.body_limit(maxBodyBytes);
            bhttp::read(socket, buffer, parser, ec);
            if (ec == bhttp::error::body_limit) {
                refuse(socket, bhttp::status::payload_too_large, "413 Request Entity Too Large");
                break;
            }
            if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) {
                refuse(socket, bhttp::status::request_header_fields_too_large, "431 Request Header Fields Too Large");
                break;
            }
            if (ec && ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
                ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message) {
                refuse(socket, bhttp::status::bad_request, "400 Bad Request");
                break;
            }
            if (ec) break; // the peer closed or the server is stopping

            auto& req = parser.get();
            http::Request request;
            request.method = std::string(req.method_string());
            request.target = std::string(req.target());
            request.path = request.target.substr(0, request.target.find('?'));
            for (const auto& field : req) request.headers.add(std::string(field.name_string()), trimOws(field.value()));
            request.body = std::move(req.body());
            request.remoteAddr = remoteAddr;

            BeastWriter writer(socket, req.version(), req.keep_alive());
            handler_(writer, request);
            if (!writer.finish() || !writer.keepAlive()) break;
        }
        socket.shutdown(tcp::socket::shutdown_both, ec);
        std::lock_guard lock(mutex_);
        connections_.erase(socket.native_handle());
        socket.close(ec);
        if (--active_ == 0) idle_.notify_all();
    }

    asio::io_context context_;
    tcp::acceptor acceptor_;
    http::Handler handler_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable idle_;
    bool stopping_ = false;
    std::set<int> connections_; // guarded by mutex_
    int active_ = 0;            // connection threads still running; guarded by mutex_
};

class BackgroundServer : public Server {
public:
    explicit BackgroundServer(std::unique_ptr<Server> inner) : inner_(std::move(inner)) {
        thread_ = std::thread([this] { (void)inner_->serve(); });
    }
    ~BackgroundServer() override { stop(); }
    std::uint16_t port() const override { return inner_->port(); }
    Result<void> serve() override { return {}; }
    void stop() override {
        inner_->stop();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::unique_ptr<Server> inner_;
    std::thread thread_;
};

} // namespace

Result<std::unique_ptr<Server>> listen(const std::string& host, std::uint16_t port, http::Handler handler) {
    auto server = std::make_unique<BeastServer>(std::move(handler));
    if (auto opened = server->open(host, port); !opened) return std::unexpected(opened.error());
    return server;
}

Result<std::unique_ptr<Server>> startServer(const std::string& host, std::uint16_t port, http::Handler handler) {
    auto server = listen(host, port, std::move(handler));
    if (!server) return server;
    return std::make_unique<BackgroundServer>(std::move(*server));
}

} // namespace orvane::shell
