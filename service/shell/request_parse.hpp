#pragma once

// From a request as Beast parsed it to the request the handlers see.

#include "base/http.hpp"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>
#include <string_view>

namespace orvane::shell {

using ParsedRequest = boost::beast::http::request<boost::beast::http::string_body>;

// A header value without the optional white space (spaces and tabs) around it.
std::string trimOws(std::string_view v);

// The last coding a Transfer-Encoding names, in lower case; the request's body is framed by it.
std::string lastTransferCoding(const ParsedRequest& req);

// A body framed by anything but chunked has no end the server could find: what follows could be read
// as a second request, so such a request is refused.
bool framedByOtherThanChunked(const ParsedRequest& req);

// The handlers' request: method and target as sent, the path (the target up to "?"), the header
// fields in arrival order with their values trimmed, and the body, moved out of `req`.
http::Request handlerRequest(ParsedRequest& req, std::string remoteAddr);

} // namespace orvane::shell
