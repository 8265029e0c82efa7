#pragma once

#include "base/error.hpp"
#include "base/http.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace orvane::shell {

// Limits on what a peer may send; a larger request is refused and its connection closed.
inline constexpr std::size_t maxHeaderBytes = 16 * 1024;
inline constexpr std::size_t maxBodyBytes = 64 * 1024;

class Server {
public:
    virtual ~Server() = default;
    virtual std::uint16_t port() const = 0;
    // Accepts connections, one thread per connection, until stop() or a listener failure; returns
    // the failure.
    virtual Result<void> serve() = 0;
    // Closes the listener and every open connection; serve() then returns.
    virtual void stop() = 0;
};

// Opens a TCP listener. An empty host listens on every local address (IPv6 and IPv4); port 0 picks
// a free port.
Result<std::unique_ptr<Server>> listen(const std::string& host, std::uint16_t port, http::Handler handler);

// listen() and serve() on a background thread; for tests and tools.
Result<std::unique_ptr<Server>> startServer(const std::string& host, std::uint16_t port, http::Handler handler);

} // namespace orvane::shell
