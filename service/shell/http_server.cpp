#include "http_server.hpp"

#include "http_reply.hpp"
#include "http_upgrade.hpp"
#include "request_parse.hpp"

#include "base/log.hpp"
#include "base/threads.hpp"
#include "platform/platform.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <cctype>
#include <cerrno>

#include <sys/socket.h>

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

// Lets a kind of log line through at most once a second, so that a flood cannot flood the log too.
class Throttle {
public:
    bool allow() {
        auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
                       .count();
        auto last = last_.load();
        return now != last && last_.compare_exchange_strong(last, now);
    }

private:
    std::atomic<std::int64_t> last_{-1};
};

// Accept failures that mean the process or the system is short of descriptors or memory.
bool outOfResources(const beast::error_code& ec) {
    if (ec.category() != asio::error::get_system_category()) return false;
    int e = ec.value();
    return e == EMFILE || e == ENFILE || e == ENOMEM || e == ENOBUFS;
}

// Bytes read and thrown away after a refusal, so that the refusal reaches a peer still sending its
// body instead of being lost to a reset; then the connection closes anyway.
inline constexpr std::size_t lingerBytes = 1024 * 1024;
inline constexpr std::chrono::seconds lingerTime{2};

class FrontServer;

std::vector<std::unique_ptr<asio::io_context>> makeIoContexts(int threads) {
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (int i = 0; i < std::max(1, threads); ++i) {
        contexts.push_back(std::make_unique<asio::io_context>(1)); // run by one thread
        // A context opens its descriptors for waiting (epoll, the timer's) when something first
        // waits on it: here, not at its first connection, which may come when there are none left.
        asio::steady_timer opensThem(*contexts.back());
    }
    return contexts;
}

// One lane's queue and threads.
struct Lane {
    explicit Lane(LaneOptions o) : options(o) {}
    LaneOptions options;
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> keepsRunning{context.get_executor()};
    std::atomic<std::size_t> queued{0}; // waiting or running
    std::atomic<int> threads{0};
};

// The reply of a request a lane cannot take now.
void writeBusy(http::ResponseWriter& w) {
    w.header().set("Retry-After", std::to_string(busyRetrySeconds));
    http::writePlainError(w, 503, "Service busy");
}

// One peer's connection. Every step runs on the connection's own strand; a handler that may block
// runs on a worker and hands its reply back to the strand.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(FrontServer& server, tcp::socket socket);
    ~Connection();

    void start();
    // Ends the connection; on its strand.
    void end();
    // Whether the peer has hung up (closed, or reset) while its request waited; from any thread
    // while no operation of the connection is pending.
    bool peerGone();
    asio::any_io_executor executor() { return stream_.get_executor(); }

    // The server's registry of connections; guarded by the server's registry mutex.
    std::list<std::weak_ptr<Connection>>::iterator openPos;
    std::list<std::weak_ptr<Connection>>::iterator waitingPos;
    bool listedOpen = false;
    bool listedWaiting = false;
    // The lane that answered the request: a streamed body's further pieces are read there too.
    asio::io_context* blockingContext = nullptr;

private:
    void awaitRequest(bool first);
    void readRequest();
    void onRequest(beast::error_code ec);
    void refuse(int status, std::string_view message);
    // Leaves the front: the socket and the request go to `takeOver`, the connection ends unclosed.
    void handOver(std::function<void(Upgrade&&)> takeOver);
    void linger();
    void send(std::shared_ptr<ReplyWriter> reply);
    void sendNextPiece();
    void afterReply(beast::error_code ec);
    // Writes everything, ending the connection only after writeTimeout without a byte taken: a large
    // reply to a slow peer goes on as long as it moves.
    void writeWhileMoving(std::shared_ptr<beast::buffers_suffix<std::vector<asio::const_buffer>>> rest,
                          std::function<void(beast::error_code)> done);

    FrontServer& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_{maxHeaderBytes + 4096};
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::shared_ptr<ReplyWriter> reply_; // the reply being written
    std::string piece_;                  // the streamed body's piece being written
    std::string refusal_;
    std::string discard_;
    std::size_t discarded_ = 0;
    std::string remote_;
    bool ended_ = false;
};

class FrontServer : public Server {
public:
    FrontServer(http::Handler handler, ServerOptions options)
        : handler_(std::move(handler)), options_(std::move(options)), io_(makeIoContexts(options_.ioThreads)),
          acceptor_(*io_.front()), retryTimer_(*io_.front()) {
        for (auto& context : io_) ioKeepsRunning_.emplace_back(context->get_executor());
        if (options_.lanes.empty()) options_.lanes.push_back(LaneOptions{options_.workerThreads});
        for (const auto& lane : options_.lanes) lanes_.push_back(std::make_unique<Lane>(lane));
        refreshCap();
    }

    ~FrontServer() override {
        stop();
        beast::error_code ignored;
        acceptor_.close(ignored);
    }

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
        {
            std::lock_guard lock(stateMutex_);
            if (stopping_) return {};
            running_ = true;
        }
        std::vector<std::thread> threads;
        for (auto& lane : lanes_) {
            Lane* l = lane.get();
            l->threads = startThreads(threads, l->options.threads, "worker", [this, l] { run(l->context); });
        }
        // The first context runs on this thread; each of the others on a thread of its own, those
        // whose thread could not start take no connections.
        int ioRunning = 1;
        for (std::size_t i = 1; i < io_.size(); ++i) {
            asio::io_context* context = io_[i].get();
            if (startThreads(threads, 1, "connection", [this, context] { run(*context); }) == 0) break;
            ++ioRunning;
        }
        ioRunning_ = ioRunning;
        accept();
        run(*io_.front());
        for (auto& t : threads)
            t.join();
        closeEverything();
        std::lock_guard lock(stateMutex_);
        running_ = false;
        stopped_.notify_all();
        return {};
    }

    void stop() override {
        std::unique_lock lock(stateMutex_);
        stopping_ = true;
        closing_ = true;
        for (auto& context : io_) context->stop();
        for (auto& lane : lanes_) lane->context.stop();
        stopped_.wait(lock, [this] { return !running_; });
    }

    // Called by connections.
    const ServerOptions& options() const { return options_; }
    void handle(const std::shared_ptr<Connection>& connection, std::shared_ptr<ReplyWriter> reply,
                http::Request request, std::function<void(std::shared_ptr<ReplyWriter>)> done);
    void markWaiting(Connection& c, bool waiting);
    void forget(Connection& c);

private:
    int startThreads(std::vector<std::thread>& threads, int count, const char* kind, std::function<void()> body);
    void run(asio::io_context& context);
    void accept();
    void onAccept(beast::error_code ec, tcp::socket socket);
    void admit(tcp::socket socket);
    bool evictLongestWaiting(bool thenAccept);
    void refreshCap();
    void closeEverything();

    // Declared before the I/O contexts: connections still queued there unregister when those go.
    std::mutex registryMutex_;
    std::list<std::weak_ptr<Connection>> open_;    // every open connection
    std::list<std::weak_ptr<Connection>> waiting_; // connections without a request, longest waiting first
    std::size_t cap_ = 0;

    http::Handler handler_;
    ServerOptions options_;
    // One context per I/O thread, each run by its thread alone: a connection's steps never wake
    // another thread or wait on its lock. The first holds the listener.
    std::vector<std::unique_ptr<asio::io_context>> io_;
    std::atomic<int> ioRunning_{1}; // the contexts that have a thread, and so take connections
    std::atomic<unsigned> nextIo_{0};
    std::vector<std::unique_ptr<Lane>> lanes_;
    // The contexts run until stop(), also at a moment without work (a run() that finds none ends).
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> ioKeepsRunning_;
    tcp::acceptor acceptor_;
    asio::steady_timer retryTimer_;
    std::uint16_t port_ = 0;
    // An accept is pending; when an exception ended the step that would have armed the next one, the
    // I/O loop arms it.
    std::atomic<bool> acceptArmed_ = false;
    std::atomic<bool> closing_ = false;

    std::mutex stateMutex_;
    std::condition_variable stopped_;
    bool stopping_ = false; // guarded by stateMutex_
    bool running_ = false;  // serve() has not returned; guarded by stateMutex_

    Throttle acceptLog_, capLog_, ioLog_, handlerLog_;
};

Connection::Connection(FrontServer& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {
    beast::error_code ec;
    auto remote = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = peerText(remote);
    stream_.socket().set_option(tcp::no_delay(true), ec);
}

Connection::~Connection() {
    server_.forget(*this);
}

void Connection::start() {
    asio::dispatch(executor(), [self = shared_from_this()] { self->awaitRequest(true); });
}

void Connection::end() {
    if (ended_) return;
    ended_ = true;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
    server_.forget(*this);
}

void Connection::awaitRequest(bool first) {
    if (ended_) return;
    server_.markWaiting(*this, true);
    if (first || buffer_.size() > 0) {
        readRequest();
        return;
    }
    // Kept alive: wait for the next request's first bytes, then give its header the header time-out.
    stream_.expires_after(server_.options().idleTimeout);
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        if (ec) return self->end();
        self->buffer_.commit(n);
        self->readRequest();
    });
}

void Connection::readRequest() {
    parser_.emplace();
    parser_->header_limit(maxHeaderBytes);
    parser_->body_limit(maxBodyBytes);
    stream_.expires_after(server_.options().headerTimeout);
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
}

void Connection::onRequest(beast::error_code ec) {
    if (ended_) return;
    if (ec == bhttp::error::body_limit) return refuse(413, "413 Request Entity Too Large");
    if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow)
        return refuse(431, "431 Request Header Fields Too Large");
    if (ec && ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
        ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
        return refuse(400, "400 Bad Request");
    if (ec) return end(); // the peer closed, went quiet, or the server is stopping
    server_.markWaiting(*this, false);

    auto& req = parser_->get();
    // A body whose framing could be read two ways: what follows it could be taken for a second
    // request, so the connection ends here.
    if (framingRefused(req)) return refuse(400, "400 Bad Request");
    http::Request request = handlerRequest(req, remote_);
    // HEAD is answered as GET would be, without the body.
    bool headOnly = request.method == "HEAD";
    if (headOnly) request.method = "GET";
    auto reply = std::make_shared<ReplyWriter>(req.version(), req.keep_alive(), headOnly);
    if (server_.options().upgrade && !headOnly && beast::websocket::is_upgrade(req)) {
        UpgradeDecision decision;
        try {
            decision = server_.options().upgrade(*reply, request);
        } catch (const std::exception&) {
            return end(); // memory ran out deciding: the connection is dropped
        }
        if (decision.takeOver) return handOver(std::move(decision.takeOver));
        if (decision.answered) {
            parser_.reset();
            return send(std::move(reply));
        }
    }
    parser_.reset();
    server_.handle(shared_from_this(), std::move(reply), std::move(request),
                   [self = shared_from_this()](std::shared_ptr<ReplyWriter> done) { self->send(std::move(done)); });
}

void Connection::send(std::shared_ptr<ReplyWriter> reply) {
    if (ended_) return;
    if (!reply) return end();
    reply_ = std::move(reply);
    auto bytes = reply_->wireBytes();
    auto rest = std::make_shared<beast::buffers_suffix<std::vector<asio::const_buffer>>>(
        std::vector<asio::const_buffer>(bytes.begin(), bytes.end()));
    writeWhileMoving(std::move(rest), [self = shared_from_this()](beast::error_code ec) {
        if (!ec && self->reply_->streaming()) return self->sendNextPiece();
        self->afterReply(ec);
    });
}

bool Connection::peerGone() {
    char byte;
    ssize_t n = ::recv(stream_.socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void Connection::sendNextPiece() {
    // The piece is read where blocking is allowed, then written from the connection's strand.
    auto readPiece = [self = shared_from_this()] {
        auto piece = self->reply_->nextFramedPiece();
        asio::post(self->executor(), [self, piece = std::move(piece)]() mutable {
            if (self->ended_) return;
            if (!piece) return self->end(); // cut short: the peer sees no end of the body
            if (piece->empty()) return self->afterReply({});
            self->piece_ = std::move(*piece);
            auto rest = std::make_shared<beast::buffers_suffix<std::vector<asio::const_buffer>>>(
                std::vector<asio::const_buffer>{asio::buffer(self->piece_)});
            self->writeWhileMoving(std::move(rest), [self](beast::error_code ec) {
                if (ec) return self->end();
                if (!self->reply_->streaming()) return self->afterReply({});
                self->sendNextPiece();
            });
        });
    };
    if (blockingContext) asio::post(*blockingContext, std::move(readPiece));
    else readPiece();
}

void Connection::afterReply(beast::error_code ec) {
    bool keepAlive = reply_ && reply_->keepAlive();
    reply_.reset();
    piece_.clear();
    piece_.shrink_to_fit();
    if (ec || !keepAlive) return end();
    awaitRequest(false);
}

void Connection::writeWhileMoving(std::shared_ptr<beast::buffers_suffix<std::vector<asio::const_buffer>>> rest,
                                  std::function<void(beast::error_code)> done) {
    if (beast::buffer_bytes(*rest) == 0) return done({});
    stream_.expires_after(server_.options().writeTimeout);
    stream_.async_write_some(
        *rest, [self = shared_from_this(), rest, done = std::move(done)](beast::error_code ec, std::size_t n) mutable {
            if (ec) return done(ec);
            rest->consume(n);
            self->writeWhileMoving(std::move(rest), std::move(done));
        });
}

void Connection::refuse(int status, std::string_view message) {
    refusal_ = refusalBytes(status, message);
    stream_.expires_after(server_.options().writeTimeout);
    asio::async_write(stream_, asio::buffer(refusal_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->end();
        self->linger();
    });
}

void Connection::handOver(std::function<void(Upgrade&&)> takeOver) {
    stream_.expires_never();
    Upgrade upgrade{stream_.release_socket(), parser_->release(), remote_};
    parser_.reset();
    ended_ = true;
    server_.forget(*this);
    try {
        takeOver(std::move(upgrade));
    } catch (const std::exception&) {
        // The socket closes with the request that could not be taken over.
    }
}

void Connection::linger() {
    if (ended_) return;
    if (discard_.empty()) {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(lingerTime);
        discard_.resize(16 * 1024);
    }
    stream_.async_read_some(asio::buffer(discard_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        self->discarded_ += n;
        if (ec || self->discarded_ >= lingerBytes) return self->end();
        self->linger();
    });
}

void FrontServer::handle(const std::shared_ptr<Connection>& connection, std::shared_ptr<ReplyWriter> reply,
                         http::Request request, std::function<void(std::shared_ptr<ReplyWriter>)> done) {
    auto run = [this](ReplyWriter& w, const http::Request& req) {
        try {
            handler_(w, req);
            return true;
        } catch (const std::exception& e) {
            if (handlerLog_.allow()) log::printf("[HTTP] %s %s failed: %s", req.method, req.path, e.what());
            return false;
        }
    };
    if (options_.answersAtOnce && options_.answersAtOnce(request)) {
        bool ok = run(*reply, request);
        done(ok ? std::move(reply) : nullptr);
        return;
    }
    std::size_t index = options_.laneOf ? options_.laneOf(request) : 0;
    Lane& lane = *lanes_[index < lanes_.size() ? index : 0];
    // A lane without threads, or with its queue full, turns the request away at once, so that the
    // peer knows to come back rather than wait on work that piles up.
    if (lane.threads == 0 || lane.queued.fetch_add(1) >= lane.options.maxQueued) {
        if (lane.threads != 0) --lane.queued;
        writeBusy(*reply);
        done(std::move(reply));
        return;
    }
    try {
        auto queuedAt = std::chrono::steady_clock::now();
        connection->blockingContext = &lane.context;
        asio::post(lane.context, [run, &lane, queuedAt, connection, reply = std::move(reply),
                                  request = std::move(request), done = std::move(done)]() mutable {
            bool ok = true;
            try {
                if (connection->peerGone()) ok = false; // nobody is left to read the answer
                else if (std::chrono::steady_clock::now() - queuedAt > lane.options.deadline) writeBusy(*reply);
                else ok = run(*reply, request);
            } catch (const std::exception&) {
                ok = false; // memory ran out while answering busy: the connection is dropped
            }
            --lane.queued;
            asio::post(connection->executor(), [reply = ok ? std::move(reply) : nullptr, done = std::move(done)]() mutable {
                done(std::move(reply));
            });
        });
    } catch (const std::exception&) {
        --lane.queued;
        throw; // the I/O loop logs it; the connection is dropped with its handler
    }
}

void FrontServer::markWaiting(Connection& c, bool waiting) {
    std::lock_guard lock(registryMutex_);
    if (waiting && !c.listedWaiting && c.listedOpen) {
        c.waitingPos = waiting_.insert(waiting_.end(), c.weak_from_this());
        c.listedWaiting = true;
    } else if (!waiting && c.listedWaiting) {
        waiting_.erase(c.waitingPos);
        c.listedWaiting = false;
    }
}

void FrontServer::forget(Connection& c) {
    std::lock_guard lock(registryMutex_);
    if (c.listedWaiting) waiting_.erase(c.waitingPos);
    if (c.listedOpen) open_.erase(c.openPos);
    c.listedWaiting = c.listedOpen = false;
}

int FrontServer::startThreads(std::vector<std::thread>& threads, int count, const char* kind,
                              std::function<void()> body) {
    int started = 0;
    for (int i = 0; i < count; ++i) {
        auto thread = startThread(body);
        if (!thread) {
            log::printf("[HTTP] cannot start a %s thread (%d of %d running): %v", kind, started, count, thread.error());
            break;
        }
        threads.push_back(std::move(*thread));
        ++started;
    }
    return started;
}

void FrontServer::run(asio::io_context& context) {
    while (true) {
        try {
            context.run();
            return;
        } catch (const std::exception& e) {
            // Typically memory running out while admitting or answering; the loop goes on, and the
            // listener with it.
            if (ioLog_.allow()) log::printf("[HTTP] connection error: %s", e.what());
            if (&context == io_.front().get() && !closing_ && !acceptArmed_.exchange(true)) {
                try {
                    accept();
                } catch (const std::exception&) {
                    acceptArmed_ = false;
                }
            }
        }
    }
}

void FrontServer::accept() {
    acceptArmed_ = true;
    try {
        auto& context = *io_[nextIo_++ % static_cast<unsigned>(std::max(1, ioRunning_.load()))];
        acceptor_.async_accept(asio::make_strand(context),
                               [this](beast::error_code ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
    } catch (...) {
        acceptArmed_ = false;
        throw;
    }
}

void FrontServer::onAccept(beast::error_code ec, tcp::socket socket) {
    acceptArmed_ = false;
    if (ec == asio::error::operation_aborted) return; // the listener closed
    if (!ec) {
        try {
            admit(std::move(socket));
        } catch (const std::exception& e) {
            // The connection is lost (its socket closes with it); the listener is not.
            if (acceptLog_.allow()) log::printf("[HTTP] cannot admit a connection: %s", e.what());
        }
        return accept();
    }
    if (ec == asio::error::connection_aborted || ec == asio::error::interrupted || ec == asio::error::try_again ||
        ec == asio::error::would_block)
        return accept();
    if (acceptLog_.allow()) log::printf("[HTTP] cannot accept a connection: %s", ec.message());
    if (outOfResources(ec)) {
        // The descriptor limit may have been lowered since the start: the cap follows it. The idle
        // peer that waited longest makes room, and the waiting connection is taken as soon as it has.
        refreshCap();
        acceptArmed_ = true; // by the eviction's step
        if (evictLongestWaiting(true)) return;
        acceptArmed_ = false;
    }
    // An error of another kind, or every connection busy with a request: try again shortly rather
    // than spin.
    retryTimer_.expires_after(std::chrono::milliseconds(50));
    retryTimer_.async_wait([this](beast::error_code ec) {
        if (ec != asio::error::operation_aborted) accept();
    });
}

bool FrontServer::evictLongestWaiting(bool thenAccept) {
    std::shared_ptr<Connection> victim;
    {
        std::lock_guard lock(registryMutex_);
        // An entry whose connection is already being destroyed is left to its destructor, which
        // removes it.
        for (auto it = waiting_.begin(); it != waiting_.end() && !victim; ++it) victim = it->lock();
        if (victim) {
            waiting_.erase(victim->waitingPos);
            victim->listedWaiting = false;
        }
    }
    if (!victim) return false;
    asio::post(victim->executor(), [this, victim, thenAccept] {
        victim->end();
        if (thenAccept) accept();
    });
    return true;
}

void FrontServer::refreshCap() {
    std::size_t cap = std::min(options_.maxConnections, connectionCapFor(platform::openDescriptorLimit()));
    std::lock_guard lock(registryMutex_);
    cap_ = std::max<std::size_t>(cap, 1);
}

void FrontServer::admit(tcp::socket socket) {
    if (options_.admitting) options_.admitting();
    bool full;
    std::size_t cap;
    {
        std::lock_guard lock(registryMutex_);
        full = open_.size() >= cap_;
        cap = cap_;
    }
    if (full && !evictLongestWaiting(false)) {
        if (capLog_.allow())
            log::printf("[HTTP] %d connections open, all of them busy: a new connection was refused", cap);
        beast::error_code ignored;
        socket.close(ignored);
        return;
    }
    if (full && capLog_.allow())
        log::printf("[HTTP] %d connections open: the one waiting longest for a request was closed", cap);
    auto connection = std::make_shared<Connection>(*this, std::move(socket));
    {
        std::lock_guard lock(registryMutex_);
        connection->openPos = open_.insert(open_.end(), connection);
        connection->listedOpen = true;
        // Waiting for its request from now on, not only once its own thread has started it: a peer
        // that arrives meanwhile at the cap may have it make room.
        connection->waitingPos = waiting_.insert(waiting_.end(), connection);
        connection->listedWaiting = true;
    }
    connection->start();
}

void FrontServer::closeEverything() {
    closing_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
    std::vector<std::shared_ptr<Connection>> left;
    {
        std::lock_guard lock(registryMutex_);
        for (auto& weak : open_)
            if (auto c = weak.lock()) left.push_back(std::move(c));
    }
    // No thread runs the connections any more, so they may be ended from here.
    for (auto& c : left)
        c->end();
}

class BackgroundServer : public Server {
public:
    explicit BackgroundServer(std::unique_ptr<Server> inner) : inner_(std::move(inner)) {}
    ~BackgroundServer() override { stop(); }
    Result<void> start() {
        auto thread = startThread([this] { (void)inner_->serve(); });
        if (!thread) return std::unexpected(thread.error());
        thread_ = std::move(*thread);
        return {};
    }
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

std::size_t connectionCapFor(std::size_t descriptorLimit) {
    std::size_t reserve = std::clamp<std::size_t>(descriptorLimit / 8, 32, 256);
    return descriptorLimit > reserve + 8 ? descriptorLimit - reserve : 8;
}

Result<std::unique_ptr<Server>> listen(const std::string& host, std::uint16_t port, http::Handler handler,
                                       ServerOptions options) {
    auto server = std::make_unique<FrontServer>(std::move(handler), std::move(options));
    if (auto opened = server->open(host, port); !opened) return std::unexpected(opened.error());
    return server;
}

Result<std::unique_ptr<Server>> startServer(const std::string& host, std::uint16_t port, http::Handler handler,
                                            ServerOptions options) {
    auto server = listen(host, port, std::move(handler), std::move(options));
    if (!server) return server;
    auto background = std::make_unique<BackgroundServer>(std::move(*server));
    if (auto started = background->start(); !started) return std::unexpected(started.error());
    return background;
}

} // namespace orvane::shell
