#pragma once

// From a request as Beast parsed it to the request the handlers see.

#include "base/http.hpp"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

using ParsedRequest = boost::beast::http::request<boost::beast::http::string_body>;

// A header value without the optional white space (spaces and tabs) around it.
std::string trimOws(std::string_view v);

// The codings every Transfer-Encoding field names, in order and in lower case.
std::vector<std::string> transferCodings(const ParsedRequest& req);

// A request whose body framing the server could read otherwise than its sender meant: a
// Transfer-Encoding that is not exactly one "chunked", or one beside a Content-Length. What follows
// such a request could be read as a second request, so it is refused and the connection closed.
bool framingRefused(const ParsedRequest& req);

// The handlers' request: method and target as sent, the path (the target up to "?"), the header
// fields in arrival order with their values trimmed, and the body, moved out of `req`.
http::Request handlerRequest(ParsedRequest& req, std::string remoteAddr);

} // namespace orvane::shell
