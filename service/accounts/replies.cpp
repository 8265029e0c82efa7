/*
 * Turns request bodies into login or user records and writes the JSON replies. Both decoders go
 * through decodeBodyObject and hand its error on unchanged; refuseLargeBody is meant to run before
 * them, as they do not look at the size.
 */
#include "replies.hpp"

#include "constants.hpp"

#include "base/json_read.hpp"
#include "base/json_writer.hpp"

namespace orvane::accounts {

namespace {

// Reads the first JSON value and does not report what follows it. null becomes an empty object, so
// it is treated like {}, while an array, string or number is an error.
Result<nlohmann::json> decodeBodyObject(std::string_view body) {
    auto value = json::parseFirstValue(body);
    if (!value) return std::unexpected(value.error());
    if (value->is_null()) return nlohmann::json::object();
    if (!value->is_object()) return fail("the request body is not a JSON object");
    return std::move(*value);
}

} // namespace

void writeLoginResponse(http::ResponseWriter& w, int status, std::string_view outcome, std::string_view message,
                        bool jsonType) {
    json::Writer out;
    out.beginObject().key("status").value(outcome).key("message").value(message).endObject();
    std::string body = out.take();
    body += '\n';
    // Headers must be set before writeHeader sends them with the status.
    if (jsonType) w.header().set("Content-Type", "application/json");
    w.writeHeader(status);
    (void)w.write(body);
}

bool refuseLargeBody(http::ResponseWriter& w, const http::Request& req) {
    // A body of exactly the limit still passes.
    if (req.body.size() <= maxRequestBodyBytes) return false;
    http::writePlainError(w, 413, "Request body too large");
    return true;
}

Result<LoginRequest> decodeLoginRequest(std::string_view body) {
    auto object = decodeBodyObject(body);
    if (!object) return std::unexpected(object.error());
    auto username = textMember(*object, "username");
    if (!username) return std::unexpected(username.error());
    auto password = textMember(*object, "password");
    if (!password) return std::unexpected(password.error());
    return LoginRequest{std::move(*username), std::move(*password)};
}

Result<User> decodeUserBody(std::string_view body) {
    auto object = decodeBodyObject(body);
    if (!object) return std::unexpected(object.error());
    return decodeUser(*object);
}

} // namespace orvane::accounts
