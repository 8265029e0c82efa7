// The HTTP front without sockets: the input's bytes go through Beast's request parser as the server
// reads them (its limits, several requests on one connection), each request the server would answer
// goes through the whole route table in process, and the reply is laid out as the server sends it.
// The account files hold an ordinary user and the administrator, so a request with the right key,
// token or password gets past the checks; the dictionary holds the key, the passwords and every route.

#include "shell/http_reply.hpp"
#include "shell/http_server.hpp"
#include "shell/request_parse.hpp"
#include "shell/routes.hpp"

#include "accounts/account_store.hpp"
#include "accounts/constants.hpp"
#include "accounts/login_lockout.hpp"
#include "accounts/passwords.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "fuzz/fuzz_target.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>

#include <optional>
#include <filesystem>

using namespace orvane;
namespace bhttp = boost::beast::http;

namespace {

constexpr const char* apiKey = "fuzz-api-key-0123456789";
constexpr const char* signingKey = "fuzz-signing-key-0123456789";

struct Front {
    http::Handler routes;
    std::string usersJson;
    std::string adminJson;
};

const Front& front() {
    static const Front made = [] {
        setConfig(ServiceConfig{apiKey, signingKey, "http://127.0.0.1:8090/", "", "", {"orvane.lan"}});
        // The cheapest hashes: a login answers in microseconds instead of a fifth of a second.
        accounts::setHashCost(accounts::cheapestHashCost());
        Front f;
        f.routes = shell::buildRouteTable();
        accounts::User user{1, "alice", accounts::hashPassword("alice-password").value_or("")};
        f.usersJson = accounts::encodeUsers({user, {2, "bob", "bob-password"}});
        f.adminJson = R"({"username": "admin", "password": "admin-password"})";
        return f;
    }();
    return made;
}

// Reads one request off the front of `rest` as the server does; empty when the server would not hand
// it to a handler (cut short, refused by the parser or by its framing).
std::optional<http::Request> readRequest(std::string_view& rest, unsigned& version, bool& keepAlive) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(shell::maxHeaderBytes);
    parser.body_limit(shell::maxBodyBytes);
    parser.eager(true);
    boost::beast::error_code ec;
    while (!parser.is_done()) {
        // Once the input is used up the peer has closed: what is missing stays missing.
        if (rest.empty()) {
            parser.put_eof(ec);
            break;
        }
        const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
        rest.remove_prefix(used);
        if (ec == bhttp::error::need_more) ec = {};
        if (ec) break;
        if (used == 0) { // a header not yet whole: the parser waits for bytes that never come
            parser.put_eof(ec);
            break;
        }
    }
    if (ec || !parser.is_done() || shell::framingRefused(parser.get())) return std::nullopt;
    auto& req = parser.get();
    version = req.version();
    keepAlive = req.keep_alive();
    return shell::handlerRequest(req, "127.0.0.1:40000");
}

} // namespace

ORVANE_FUZZ_TARGET(router) {
    const Front& f = front();
    log::Capture quiet; // every refusal is logged; nobody reads those lines here
    accounts::resetLoginLockouts();
    const auto home = std::filesystem::current_path();
    // The account routes read their files in the working folder.
    std::filesystem::current_path(fuzz::scratchFolder());
    fuzz::writeScratchFile(accounts::usersFile, f.usersJson);
    fuzz::writeScratchFile(accounts::adminFile, f.adminJson);

    std::string_view rest = fuzz::text(data);
    for (int i = 0; i < 4 && !rest.empty(); ++i) {
        unsigned version = 11;
        bool keepAlive = true;
        auto request = readRequest(rest, version, keepAlive);
        if (!request) break;
        const bool headOnly = request->method == "HEAD";
        if (headOnly) request->method = "GET";
        shell::ReplyWriter reply(version, keepAlive, headOnly);
        f.routes(reply, *request);
        const auto bytes = reply.wireBytes();
        const std::string_view head(static_cast<const char*>(bytes[0].data()), bytes[0].size());
        fuzz::require(head.starts_with("HTTP/1."), "a reply starts with its status line");
        fuzz::require(head.find("\r\n\r\n") != std::string_view::npos, "a reply's header block ends");
        for (int pieces = 0; reply.streaming() && pieces < 10000; ++pieces) {
            auto piece = reply.nextFramedPiece();
            if (!piece || piece->empty()) break;
        }
        if (!reply.keepAlive()) break;
    }
    std::filesystem::current_path(home);
    return 0;
}
