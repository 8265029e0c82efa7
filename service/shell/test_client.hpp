#pragma once

// A small blocking HTTP client for tests: one request per connection, on loopback.

#include "base/http.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

struct HttpReply {
    int status = 0; // 0 when the connection failed
    http::Headers headers;
    std::string body;
};

HttpReply httpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                      const std::vector<std::pair<std::string, std::string>>& headers = {},
                      const std::string& body = {});

// Sends raw bytes and returns everything the server sends back until it closes (or `readMs` passes).
std::string rawExchange(std::uint16_t port, const std::string& bytes, int readMs = 2000);

} // namespace orvane::test
