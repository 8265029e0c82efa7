#include "live_socket.hpp"

#include "host_check.hpp"
#include "http_upgrade.hpp"
#include "live_feed.hpp"
#include "road_routes.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "base/peer_address.hpp"
#include "base/refusal_log.hpp"
#include "base/text.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <map>
#include <mutex>
#include <optional>

namespace orvane::shell::live {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

enum class Pool : std::size_t { subscriber, page, keyPending };

struct PoolState {
    std::size_t taken = 0;
    std::map<std::string, std::size_t> byPeer;
};

std::mutex placesMu;
std::array<PoolState, 3> pools; // guarded by placesMu

std::size_t limitOf(Pool pool) {
    switch (pool) {
    case Pool::subscriber: return maxSubscribers;
    case Pool::page: return maxPageWatchers;
    case Pool::keyPending: return maxKeyPending;
    }
    return 0;
}

// Holders of the key are not capped per address: the key, not the address, says who they are.
std::size_t peerLimitOf(Pool pool) {
    switch (pool) {
    case Pool::subscriber: return maxSubscribers;
    case Pool::page: return maxPageWatchersPerAddress;
    case Pool::keyPending: return maxKeyPendingPerAddress;
    }
    return 0;
}

// A place on the channel, given back when the holder is destroyed (or moves on to another pool).
class Place {
public:
    static std::optional<Place> take(Pool pool, std::string peer) {
        std::lock_guard lock(placesMu);
        auto& state = pools[static_cast<std::size_t>(pool)];
        auto& mine = state.byPeer[peer];
        if (state.taken >= limitOf(pool) || mine >= peerLimitOf(pool)) {
            if (mine == 0) state.byPeer.erase(peer);
            return std::nullopt;
        }
        ++state.taken;
        ++mine;
        return Place(pool, std::move(peer));
    }
    Place(Place&& other) noexcept : pool_(other.pool_), peer_(std::move(other.peer_)), held_(other.held_) {
        other.held_ = false;
    }
    Place& operator=(Place&& other) noexcept {
        if (this != &other) {
            release();
            pool_ = other.pool_;
            peer_ = std::move(other.peer_);
            held_ = other.held_;
            other.held_ = false;
        }
        return *this;
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() { release(); }

    Pool pool() const { return pool_; }

private:
    Place(Pool pool, std::string peer) : pool_(pool), peer_(std::move(peer)), held_(true) {}
    void release() {
        if (!held_) return;
        held_ = false;
        std::lock_guard lock(placesMu);
        auto& state = pools[static_cast<std::size_t>(pool_)];
        --state.taken;
        if (auto it = state.byPeer.find(peer_); it != state.byPeer.end() && --it->second == 0) state.byPeer.erase(it);
    }

    Pool pool_;
    std::string peer_;
    bool held_;
};

class Session : public Sink, public std::enable_shared_from_this<Session> {
public:
    Session(Upgrade&& upgrade, http::Request request, Place place)
        : ws_(std::move(upgrade.socket)), upgrade_(std::move(upgrade.request)), request_(std::move(request)),
          place_(std::move(place)), page_(place_.pool() == Pool::page), keyTimer_(ws_.get_executor()),
          writeTimer_(ws_.get_executor()), pingTimer_(ws_.get_executor()) {}

    void start() {
        // What the kernel holds for a peer that stops reading is bounded by this buffer, not by the
        // system's default, which grows to megabytes per socket.
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).set_option(asio::socket_base::send_buffer_size(liveSendBufferBytes), ignored);
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong) pingUnanswered_ = false;
        });
        ws_.read_message_max(4096);
        ws_.auto_fragment(false);
        armWriteDeadline();
        ws_.async_accept(upgrade_, [self = shared_from_this()](beast::error_code ec) { self->onAccepted(ec); });
    }

    void deliver(const Message& message) override {
        // The page learns that its table changed, not what it holds.
        if (page_ && !message.notice) return;
        asio::post(ws_.get_executor(), [weak = weak_from_this(), message] {
            auto self = weak.lock();
            if (!self || self->closed_) return;
            self->queue_.push(self->page_ ? Message{message.kind, message.notice, nullptr, message.table} : message);
            self->pump();
        });
    }

private:
    void onAccepted(beast::error_code ec) {
        writeTimer_.cancel();
        upgrade_ = {};
        if (ec) return close();
        read();
        if (place_.pool() != Pool::keyPending) return begin();
        keyTimer_.expires_after(keyWait);
        keyTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->subscribed_ || self->closed_) return;
            log::refusal("[AUTH] Live API 키 검증 실패 - Method: %s, Path: %s, IP: %s", self->request_.method,
                         self->request_.path, self->request_.remoteAddr);
            self->close();
        });
    }

    // The subscriber is in: the hello first, then every change.
    void begin() {
        subscribed_ = true;
        keyTimer_.cancel();
        Hello hello = subscribe(shared_from_this());
        queue_.push(Message{tablesKind, page_ ? hello.notice : hello.text, nullptr, {}});
        pump();
        ping();
    }

    void read() {
        ws_.async_read(readBuffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->onRead(ec);
        });
    }

    void onRead(beast::error_code ec) {
        if (ec) return close();
        if (!subscribed_) {
            // The key as the first text message, checked and logged as on the upgrade request.
            http::Request asked = request_;
            asked.headers.set("X-API-Key", beast::buffers_to_string(readBuffer_.data()));
            http::MemoryResponseWriter ignored;
            if (!ws_.got_text() || !allowRoadRequest(ignored, asked, "Live")) return refuse();
            // The key is good: only now does the connection take a subscriber's place.
            auto place = Place::take(Pool::subscriber, http::peerGroup(request_.remoteAddr));
            if (!place) return refuse(websocket::close_code::try_again_later, "Service busy");
            place_ = std::move(*place);
            begin();
        }
        // Anything a subscriber sends later is read only to keep the control frames flowing.
        readBuffer_.consume(readBuffer_.size());
        read();
    }

    void refuse(websocket::close_code code = websocket::close_code::policy_error, const char* why = "Unauthorized") {
        closed_ = true;
        unsubscribe(this);
        keyTimer_.cancel();
        armWriteDeadline();
        ws_.async_close(websocket::close_reason(code, why),
                        [self = shared_from_this()](beast::error_code) { self->drop(); });
    }

    void pump() {
        if (writing_ || closed_ || queue_.empty()) return;
        writing_ = true;
        current_ = queue_.pop().text;
        armWriteDeadline();
        ws_.text(true);
        ws_.async_write(asio::buffer(*current_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            self->writeTimer_.cancel();
            self->current_.reset();
            if (ec) return self->close();
            self->pump();
        });
    }

    // A peer that takes nothing for readWait cannot be told anything more: its socket is closed.
    void armWriteDeadline() {
        writeTimer_.expires_after(readWait);
        writeTimer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
            auto self = weak.lock();
            if (ec || !self) return;
            self->drop();
        });
    }

    // A peer that has not answered the last ping by the next one is gone without a word (a cable
    // pulled, a laptop asleep): its place is given back.
    void ping() {
        pingTimer_.expires_after(pingPeriod);
        pingTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->closed_) return;
            if (self->pingUnanswered_) return self->drop();
            self->pingUnanswered_ = true;
            self->ws_.async_ping({}, [self](beast::error_code ec) {
                if (ec) return self->close();
                self->ping();
            });
        });
    }

    void close() {
        if (closed_) return drop();
        closed_ = true;
        drop();
    }

    // Ends everything at once: pending operations complete with errors and release the session.
    void drop() {
        closed_ = true;
        unsubscribe(this);
        keyTimer_.cancel();
        writeTimer_.cancel();
        pingTimer_.cancel();
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(ws_);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    websocket::stream<tcp::socket> ws_;
    boost::beast::http::request<boost::beast::http::string_body> upgrade_;
    http::Request request_; // as the logs and the key check see it
    Place place_;
    bool page_;
    asio::steady_timer keyTimer_, writeTimer_, pingTimer_;
    beast::flat_buffer readBuffer_;
    Queue queue_;
    Text current_;
    bool writing_ = false;
    bool subscribed_ = false;
    bool closed_ = false;
    bool pingUnanswered_ = false;
};

bool watchesPage(const http::Request& req) {
    const auto query = req.target.find('?');
    return query != std::string::npos && req.target.substr(query + 1) == "view=page";
}

} // namespace

std::size_t subscriberCount() {
    std::lock_guard lock(placesMu);
    return pools[0].taken + pools[1].taken + pools[2].taken;
}

void notUpgradedHandler(http::ResponseWriter& w, const http::Request&) {
    w.header().set("Upgrade", "websocket");
    w.header().set("Connection", "Upgrade");
    http::writePlainError(w, 426, "Upgrade Required");
}

UpgradeDecision decideUpgrade(http::ResponseWriter& w, const http::Request& req) {
    if (req.path != "/api/live") return {};
    UpgradeDecision decision;
    decision.answered = true;
    const bool page = watchesPage(req);
    // A browser says which page opens a WebSocket; only the service's own pages may (the live page),
    // never a game page in the browser the service drives, nor any other site.
    // No Origin (not a browser), or the service's own page.
    if (req.headers.get("Origin") && !fromOwnOrigin(req)) {
        log::refusal("[AUTH] Live 출처 거부 - Path: %s, IP: %s, Origin: %s", req.path, req.remoteAddr,
                     req.headers.value("Origin"));
        http::writePlainError(w, 403, "Forbidden origin");
        return decision;
    }
    // The page only learns that its table changed, which the page itself shows to anyone; the rest is
    // for holders of the key, under this machine's own names.
    if (!page) {
        if (!hostAllowed(req.headers.value("Host"), config().allowedHosts)) {
            log::refusal("[AUTH] 알 수 없는 Host 거부 - Method: %s, Path: %s, IP: %s, Host: %s", req.method, req.path,
                         req.remoteAddr, req.headers.value("Host"));
            http::writePlainError(w, 421, "Misdirected Request");
            return decision;
        }
        if (req.headers.has("X-API-Key") && !allowRoadRequest(w, req, "Live")) return decision;
    }
    const Pool pool = page ? Pool::page : req.headers.has("X-API-Key") ? Pool::subscriber : Pool::keyPending;
    auto place = Place::take(pool, http::peerGroup(req.remoteAddr));
    if (!place) {
        w.header().set("Retry-After", std::to_string(busyRetrySeconds));
        http::writePlainError(w, 503, "Service busy");
        return decision;
    }
    decision.takeOver = [request = req, place = std::make_shared<Place>(std::move(*place))](Upgrade&& upgrade) mutable {
        auto session = std::make_shared<Session>(std::move(upgrade), std::move(request), std::move(*place));
        session->start();
    };
    return decision;
}

} // namespace orvane::shell::live
