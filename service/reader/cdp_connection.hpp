#pragma once

// One WebSocket connection to a browser's DevTools endpoint: commands with replies matched by id,
// events handed in arrival order to the handlers registered for their session.

#include "base/error.hpp"
#include "reader/cdp_message.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::cdp {

using EventHandler = std::function<void(const Event&)>;

// Events waiting for their handlers at most; past that the oldest of the same kind are dropped and
// counted in one log line a minute. The page decides how many events it causes.
inline constexpr std::size_t maxQueuedEvents = 4096;

class Connection {
public:
    // Connects to ws://host:port<path> on loopback.
    static Result<std::shared_ptr<Connection>> open(const std::string& host, unsigned short port,
                                                    const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends a command (to a session when sessionId is not empty) and waits for its reply. Ends early
    // with "context canceled" when stop is requested, "context deadline exceeded" after the timeout,
    // and an error when the connection is gone or the browser answers with an error.
    Result<nlohmann::json> call(std::string_view method, nlohmann::json params, const std::string& sessionId,
                                std::stop_token stop,
                                std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // The same in steps, for commands that run side by side: send returns the command's id at once,
    // wait waits for its reply until the deadline and, when that passes first, keeps the command
    // pending (a later take or wait still gets its reply), take gives the reply if it has come, and
    // forget drops a pending command (its reply, should it come, is ignored).
    Result<std::int64_t> send(std::string_view method, nlohmann::json params, const std::string& sessionId);
    Result<nlohmann::json> wait(std::int64_t id, std::stop_token stop, std::chrono::steady_clock::time_point deadline);
    std::optional<Result<nlohmann::json>> take(std::int64_t id);
    // Waits until the command's reply has come, without taking it: true when it has, false at the
    // deadline or when stop is requested first.
    bool awaitReply(std::int64_t id, std::stop_token stop, std::chrono::steady_clock::time_point deadline);
    void forget(std::int64_t id);
    // Sends a command whose reply nobody waits for.
    void post(std::string_view method, nlohmann::json params, const std::string& sessionId);

    // Events of the sessions (the empty id: the browser's own) go to the handler, in the order they
    // arrived, on the connection's one delivery thread; a handler that blocks holds up every later
    // event. Returns an id for removal.
    int addEventHandler(std::vector<std::string> sessionIds, EventHandler handler);
    void removeEventHandler(int id);

    bool isOpen() const;
    // Closes the socket; waiting calls fail. Idempotent.
    void close();

    struct State;

private:
    explicit Connection(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

} // namespace orvane::cdp
