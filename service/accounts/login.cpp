/*
 * Answers the user and administrator logins and guards handlers that need an administrator token.
 * A login passes the throttle, the body size limit and decoding before any password is verified,
 * so the expensive step comes last; its outcome is then recorded for the caller's host. An
 * administrator's success yields a signed token, which authenticateJWT later verifies with the
 * same configured key.
 */
#include "accounts.hpp"

#include "account_store.hpp"
#include "clock.hpp"
#include "constants.hpp"
#include "login_lockout.hpp"
#include "passwords.hpp"
#include "replies.hpp"
#include "token.hpp"

#include "base/config.hpp"
#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "base/peer_address.hpp"
#include "base/refusal_log.hpp"
#include "base/text.hpp"

#include <chrono>

namespace orvane::accounts {

namespace {

// The steady clock does not jump when the system time is set, so the per-second count of password
// checks stays even. Its values are unrelated to nowSeconds and must not be mixed with it.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Turns the request away while its address is locked out or the service's password checks of this
// second are used up; true when it did.
bool refuseThrottled(http::ResponseWriter& w, const std::string& host) {
    // The lockout is tested first so that a locked host does not use up one of the checks all
    // hosts share. The value is the number of seconds left, which is what Retry-After expects.
    if (auto wait = loginLockedFor(host, nowSeconds())) {
        w.header().set("Retry-After", std::to_string(*wait));
        http::writePlainError(w, 429, "Too many failed logins");
        return true;
    }
    // This call also counts the request when it admits it, so it must run once per login.
    if (!admitPasswordCheck(steadyMs())) {
        w.header().set("Retry-After", "1");
        http::writePlainError(w, 503, "Too many logins, try again shortly");
        return true;
    }
    return false;
}

} // namespace

void loginHandler(http::ResponseWriter& w, const http::Request& req) {
    // Nobody is known yet: the line counts against the refusal budget, so that a flood of logins
    // cannot fill the log through it.
    log::refusal("API 접근: %s | Method: %s | IP: %s | User-Agent: %s", req.path, req.method, req.remoteAddr,
                 req.headers.value("User-Agent"));
    // Refusing other methods before the throttle keeps them from using up a password check.
    if (req.method != "POST") return http::writePlainError(w, 405, "Method not allowed");
    // The lockout lookup and the recording of failure or success must use this same key, or a
    // host's failures would not be found again.
    const std::string host = http::peerGroup(req.remoteAddr);
    if (refuseThrottled(w, host)) return;
    if (refuseLargeBody(w, req)) return;
    auto body = decodeLoginRequest(req.body);
    if (!body) return http::writePlainError(w, 400, "Invalid request body");
    // An unknown name costs a password check as well (authenticateUser), so it counts the same.
    if (!authenticateUser(usersFile, body->Username, body->Password)) {
        // The result is true when this failure brings the host to maxFailedLogins within the
        // window, so the log line marks a lock and not each wrong password.
        if (recordFailedLogin(host, nowSeconds()))
            log::printf("[AUTH] 로그인 잠금 - IP: %s, 실패: %d회, 잠금: %d초", host, maxFailedLogins, lockoutSeconds);
        return writeLoginResponse(w, 401, "error", "Invalid credentials", false);
    }
    // Success clears the host's earlier failures, so occasional typing errors do not add up to a
    // lock.
    recordSuccessfulLogin(host);
    writeLoginResponse(w, 200, "success", "Login successful", false);
}

void adminLoginHandler(http::ResponseWriter& w, const http::Request& req) {
    const std::string host = http::peerGroup(req.remoteAddr);
    if (refuseThrottled(w, host)) return;
    if (refuseLargeBody(w, req)) return;
    auto body = decodeLoginRequest(req.body);
    if (!body) return http::writePlainError(w, 400, "Invalid request body");
    auto admin = loadAdminCredentials(adminFile);
    // An administrator without a password would let an empty login in.
    if (admin && admin->Password.empty()) admin = fail(std::string(adminFile) + ": no password is set");
    // An unusable admin file is answered with 500 and does not count as a failed login. The reason
    // goes to the log, and the client gets a general message.
    if (!admin) {
        log::printf("Failed to load admin credentials: %v", admin.error());
        return http::writePlainError(w, 500, "Internal server error");
    }
    // Both checks always run, so a wrong name costs what a wrong password costs.
    bool nameMatches = text::constantTimeEquals(admin->Username, body->Username);
    bool passwordMatches = verifyPassword(admin->Password, body->Password);
    // The two results are combined after both are known, and the reply does not say which one
    // failed.
    if (!nameMatches || !passwordMatches) {
        if (recordFailedLogin(host, nowSeconds()))
            log::printf("[AUTH] 관리자 로그인 잠금 - IP: %s, 실패: %d회, 잠금: %d초", host, maxFailedLogins, lockoutSeconds);
        return writeLoginResponse(w, 401, "error", "Invalid credentials", false);
    }
    recordSuccessfulLogin(host);

    // The expiry is an absolute time: a token issued at second 1000000 expires at 1086400.
    auto issued = token::sign(body->Username, nowSeconds() + tokenLifetimeSeconds, config().tokenSigningKey);
    if (!issued) return http::writePlainError(w, 500, "Failed to generate token");
    json::Writer out;
    out.beginObject().key("token").value(*issued).endObject();
    std::string reply = out.take();
    reply += '\n';
    w.header().set("Content-Type", "application/json");
    w.writeHeader(200);
    (void)w.write(reply);
}

// The returned handler owns next and calls it after the last check; each refusal answers the
// request and returns before that.
http::Handler authenticateJWT(http::Handler next) {
    return [next = std::move(next)](http::ResponseWriter& w, const http::Request& req) {
        auto header = req.headers.get("Authorization");
        // An absent header and an empty one get the same answer.
        if (!header || header->empty()) {
            log::refusal("[AUTH] 토큰 누락 - Method: %s, Path: %s, IP: %s, User-Agent: %s", req.method, req.path,
                         req.remoteAddr, req.headers.value("User-Agent"));
            return http::writePlainError(w, 401, "Missing token");
        }
        constexpr std::string_view scheme = "Bearer ";
        // The match is exact, including case and the space, so "bearer x" is refused. It also
        // guarantees that the substr offset below lies within the header.
        if (!header->starts_with(scheme)) {
            log::refusal("[AUTH] 잘못된 토큰 형식 - Method: %s, Path: %s, IP: %s, User-Agent: %s", req.method, req.path,
                         req.remoteAddr, req.headers.value("User-Agent"));
            return http::writePlainError(w, 401, "Invalid token format");
        }
        // The key must be the one adminLoginHandler signs with; changing it makes tokens issued
        // earlier fail here.
        auto claims = token::verify(header->substr(scheme.size()), config().tokenSigningKey, nowSeconds());
        if (!claims) {
            log::refusal("[AUTH] 토큰 파싱 실패 - Method: %s, Path: %s, IP: %s, Error: %v", req.method, req.path,
                         req.remoteAddr, claims.error());
            return http::writePlainError(w, 401, "Invalid token");
        }
        // The clock is read again: a token may expire between its verification and this point.
        auto exp = token::numericDate(*claims, "exp");
        // A token without a numeric "exp" is refused too, and that test must precede the
        // dereference. An expiry of 1000 passes this comparison at second 1000 and fails at 1001.
        if (!exp || *exp < static_cast<double>(nowSeconds())) {
            log::refusal("[AUTH] 토큰 만료 - Method: %s, Path: %s, IP: %s, Username: %s", req.method, req.path,
                         req.remoteAddr, textMember(*claims, "username").value_or(""));
            return http::writePlainError(w, 401, "Token expired");
        }
        next(w, req);
    };
}

} // namespace orvane::accounts
