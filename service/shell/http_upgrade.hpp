#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>

namespace orvane::shell {

// A connection the front hands over whole after an upgrade request: its socket (on the connection's
// strand), the request as parsed, and the peer as the logs name it. The front no longer counts it or
// times it: what takes it over bounds and times it itself.
struct Upgrade {
    boost::asio::ip::tcp::socket socket;
    boost::beast::http::request<boost::beast::http::string_body> request;
    std::string remoteAddr;
};

} // namespace orvane::shell
