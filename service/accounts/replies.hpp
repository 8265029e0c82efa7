#pragma once

#include "account_store.hpp"

#include "base/http.hpp"

#include <string_view>

// Reply and request helpers shared by the login and user-management routes.
namespace orvane::accounts {

// The LoginResponse record, {"status":...,"message":...} and a line feed. With jsonType the reply
// says "application/json"; the login routes' replies carry no content type of their own.
void writeLoginResponse(http::ResponseWriter& w, int status, std::string_view outcome, std::string_view message,
                        bool jsonType);

// Answers 413 and returns true when the body is over the limit; nothing of it is decoded then.
bool refuseLargeBody(http::ResponseWriter& w, const http::Request& req);

struct LoginRequest {
    std::string Username;
    std::string Password;
};

// The first JSON value of a body: an object (or null, which reads as no members).
Result<LoginRequest> decodeLoginRequest(std::string_view body);
Result<User> decodeUserBody(std::string_view body);

} // namespace orvane::accounts
