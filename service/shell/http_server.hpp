#pragma once

#include "base/error.hpp"
#include "base/http.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::shell {

// Limits on what a peer may send; a larger request is refused and its connection closed.
inline constexpr std::size_t maxHeaderBytes = 16 * 1024;
inline constexpr std::size_t maxBodyBytes = 64 * 1024;

// A queue of requests whose handlers may block, with threads of its own, so that a crowd of slow
// requests of one kind (password checks, exports) never holds up requests of another.
struct LaneOptions {
    int threads = 2;
    // Requests waiting or running at most; past that a request is answered 503 at once.
    std::size_t maxQueued = 256;
    // A request that waited this long for a thread is answered 503 instead of run.
    std::chrono::milliseconds deadline{10'000};
};

struct Upgrade; // http_upgrade.hpp

// What the front does with a request that asks for a WebSocket upgrade, decided on the I/O thread at
// once: leave it to the route table (neither member set), answer it with what was written to the
// writer (`answered`), or hand the connection over to `takeOver`.
struct UpgradeDecision {
    bool answered = false;
    std::function<void(Upgrade&&)> takeOver;
};

// The seconds a client is told to wait (Retry-After) when a lane turns its request away.
inline constexpr int busyRetrySeconds = 1;

struct ServerOptions {
    // A request's header must be complete this long after the connection opens, or after the first
    // byte of a later request on a kept-alive connection.
    std::chrono::milliseconds headerTimeout{10'000};
    // A kept-alive connection on which no new request starts within this long is closed.
    std::chrono::milliseconds idleTimeout{30'000};
    // A reply the peer does not take within this long ends the connection.
    std::chrono::milliseconds writeTimeout{10'000};
    // Open connections at most, and never more than the descriptor limit leaves (looked at again
    // whenever an accept runs short of descriptors). At the cap a new connection is admitted by closing
    // the one that has waited longest without a complete request.
    std::size_t maxConnections = 4096;
    // Threads that read and write connections, each its own share of them; none of them ever waits
    // on a handler that may block.
    int ioThreads = 2;
    // Threads that run the handlers that may block (a lock held long, a file, a computation), when
    // no lanes are given: then every such request goes to one lane of this many threads.
    int workerThreads = 2;
    // The lanes of handlers that may block, and which lane a request goes to (an index into lanes).
    std::vector<LaneOptions> lanes;
    std::function<std::size_t(const http::Request&)> laneOf;
    // Requests for which this says true are answered on an I/O thread: their handlers must answer
    // from memory without waiting. Without it every request goes to a lane.
    std::function<bool(const http::Request&)> answersAtOnce;
    // Asked for every request that asks for a WebSocket upgrade; without it the route table answers.
    std::function<UpgradeDecision(http::ResponseWriter&, const http::Request&)> upgrade;
    // Called as each accepted connection is admitted; tests throw from it to stand in for memory
    // running out at that point.
    std::function<void()> admitting;
};

class Server {
public:
    virtual ~Server() = default;
    virtual std::uint16_t port() const = 0;
    // Accepts and serves connections until stop(); returns when stopped. Running out of descriptors,
    // memory or threads is logged and survived.
    virtual Result<void> serve() = 0;
    // Closes the listener and every open connection; serve() then returns.
    virtual void stop() = 0;
};

// Opens a TCP listener. An empty host listens on every local address (IPv6 and IPv4); port 0 picks
// a free port.
Result<std::unique_ptr<Server>> listen(const std::string& host, std::uint16_t port, http::Handler handler,
                                       ServerOptions options = {});

// listen() and serve() on a background thread; for tests and tools.
Result<std::unique_ptr<Server>> startServer(const std::string& host, std::uint16_t port, http::Handler handler,
                                            ServerOptions options = {});

// The connection cap for a descriptor limit: what is left after the descriptors the rest of the
// process needs (the browser's pipes, files, the listener).
std::size_t connectionCapFor(std::size_t descriptorLimit);

} // namespace orvane::shell
