#pragma once

#include "base/error.hpp"
#include "base/http.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvane::shell {

// Limits on what a peer may send; a larger request is refused and its connection closed.
inline constexpr std::size_t maxHeaderBytes = 16 * 1024;
inline constexpr std::size_t maxBodyBytes = 64 * 1024;

struct ServerOptions {
    // A request's header must be complete this long after the connection opens, or after the first
    // byte of a later request on a kept-alive connection.
    std::chrono::milliseconds headerTimeout{10'000};
    // A kept-alive connection on which no new request starts within this long is closed.
    std::chrono::milliseconds idleTimeout{30'000};
    // A reply the peer does not take within this long ends the connection.
    std::chrono::milliseconds writeTimeout{10'000};
    // Open connections at most; 0 takes it from the process's descriptor limit. At the cap a new
    // connection is admitted by closing the one that has waited longest without a complete request.
    std::size_t maxConnections = 0;
    // Threads that read and write connections; none of them ever waits on a handler that may block.
    int ioThreads = 2;
    // Threads that run the handlers that may block (a lock held long, a file, a computation).
    int workerThreads = 2;
    // Requests for which this says true are answered on an I/O thread: their handlers must answer
    // from memory without waiting. Without it every request goes to the workers.
    std::function<bool(const http::Request&)> answersAtOnce;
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
