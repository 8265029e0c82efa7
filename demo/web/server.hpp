#pragma once

// A small HTTP/1.1 server for the demo site: one thread per connection, loopback only.

#include "base/error.hpp"
#include "base/http.hpp"

#include <memory>
#include <string>

namespace orvane::demo {

class Server {
public:
    virtual ~Server() = default;
    virtual unsigned short port() const = 0;
    // Stops accepting; connections in progress finish on their own threads.
    virtual void stop() = 0;
};

// Listens on host:port (port 0 picks a free one) and serves every request with the handler.
Result<std::unique_ptr<Server>> startServer(const std::string& host, unsigned short port, http::Handler handler);

} // namespace orvane::demo
