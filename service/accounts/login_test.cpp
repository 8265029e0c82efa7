/*
 * Drives the two login handlers and the token check with requests built in memory, then compares
 * status, body, headers and captured log lines. Each test starts from the base fixture's new
 * folder, signing key and zeroed failure counts; the account files it writes there are what the
 * handlers read. Time comes from an installed clock function, so expiry and lockout are tested by
 * moving a number instead of waiting. The token tests wrap a small handler in authenticateJWT and
 * note whether it was reached.
 */
#include "account_store.hpp"
#include "constants.hpp"
#include "login_lockout.hpp"
#include "test_support.hpp"

#include "base/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane::accounts {
namespace {

using testing::adminToken;
using testing::call;
using testing::request;

// Adds a fixed clock and a log capture to the working folder. GoogleTest builds a new fixture
// object for each test, so captured lines do not carry over from one test to the next.
class Login : public testing::WorkFolder {
protected:
    // The forged HS512 token in EachRefusalWithItsLine spells its expiry out as 1800000010, this
    // value plus 10, so the two must change together.
    static constexpr std::int64_t now = 1800000000;
    void SetUp() override {
        // The base step must stay: it enters the temporary folder, sets the signing key, lowers
        // the hash cost and clears the failure counts.
        WorkFolder::SetUp();
        // No matching TearDown is needed here, since the base class puts the clock back with
        // setClock({}).
        setClock([] { return now; });
    }
    log::Capture capture;
};

// One text for a wrong password, an unknown name and a missing users file, so the reply does not
// tell which of them it was.
const char* const credentialsRefused = "{\"status\":\"error\",\"message\":\"Invalid credentials\"}\n";

// Takes the message without its line feed and adds it for the comparison. The headers tell these
// plain text errors from the JSON replies, which the login routes send without a content type.
void expectPlainError(const http::MemoryResponseWriter& w, int status, const std::string& message) {
    EXPECT_EQ(w.statusCode, status);
    EXPECT_EQ(w.body, message + "\n");
    EXPECT_EQ(w.headers.value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(w.headers.value("X-Content-Type-Options"), "nosniff");
}

// The log line is written before the method is judged, so even a refused GET leaves one.
TEST_F(Login, UserLoginLogsEveryRequestAndTakesOnlyPost) {
    writeFile(usersFile, R"([{"id":1,"username":"kim","password":"one"}])");
    // The credentials are right, so the 405 can only come from the method.
    auto w = call(loginHandler, request("GET", "/api/login", R"({"username":"kim","password":"one"})"));
    expectPlainError(w, 405, "Method not allowed");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{
                                   "API 접근: /api/login | Method: GET | IP: 127.0.0.1:50000 | User-Agent: probe/1.0"});

    // Three leniencies in one body: the member name matches whatever its case, the unknown member
    // x is ignored, and so is the text after the first JSON value.
    w = call(loginHandler, request("POST", "/api/login", R"({"UserName":"kim","password":"one","x":[]} trailing)"));
    EXPECT_EQ(w.statusCode, 200);
    EXPECT_EQ(w.body, "{\"status\":\"success\",\"message\":\"Login successful\"}\n");
    EXPECT_FALSE(w.headers.has("Content-Type"));
    // Counts the POST line instead of comparing the whole capture, which still holds the line of
    // the GET above.
    EXPECT_EQ(capture.count("API 접근: /api/login | Method: POST | IP: 127.0.0.1:50000 | User-Agent: probe/1.0"), 1u);
}

// Separates bodies that cannot be decoded (400), bodies over the limit (413) and readable logins
// that match no account (401).
TEST_F(Login, UserLoginRefusals) {
    writeFile(usersFile, R"([{"id":1,"username":"kim","password":"one"}])");
    // In order: no value at all, a cut-off object, an array, a name that is not text, and a bare
    // string.
    for (const char* body : {"", "{", "[1]", R"({"username":5,"password":"one"})", "\"kim\""})
        expectPlainError(call(loginHandler, request("POST", "/api/login", body)), 400, "Invalid request body");
    // One byte over the limit. Spaces alone would earn a 400 if they were decoded, so the 413 also
    // shows that the size is checked first.
    expectPlainError(call(loginHandler, request("POST", "/api/login", std::string(maxRequestBodyBytes + 1, ' '))), 413,
                     "Request body too large");

    // A missing password and a null body still decode, and fail as credentials rather than as a
    // malformed request. The four 401s here and the one below stay under the ten failures that
    // would turn the answer into 429.
    for (const char* body : {R"({"username":"kim","password":"two"})", R"({"username":"lee","password":"one"})",
                             R"({"username":"kim"})", "null"}) {
        auto w = call(loginHandler, request("POST", "/api/login", body));
        EXPECT_EQ(w.statusCode, 401) << body;
        EXPECT_EQ(w.body, credentialsRefused) << body;
    }
    // Without a users file nobody can log in, and the answer is the ordinary 401; the
    // administrator route answers 500 when its file is missing.
    std::filesystem::remove(usersFile);
    EXPECT_EQ(call(loginHandler, request("POST", "/api/login", R"({"username":"kim","password":"one"})")).statusCode,
              401);
}

// PUT and POST both succeed, unlike on the user route, and a successful login writes no log line.
TEST_F(Login, AdminLoginIssuesADayLongTokenUnderAnyMethod) {
    writeFile(adminFile, R"({"username":"root","password":"pw"})");
    auto w = call(adminLoginHandler, request("PUT", "/api/admin/login", R"({"username":"root","password":"pw"})"));
    ASSERT_EQ(w.statusCode, 200) << w.body;
    EXPECT_EQ(w.headers.value("Content-Type"), "application/json");
    ASSERT_TRUE(w.body.starts_with("{\"token\":\"") && w.body.ends_with("\"}\n")) << w.body;
    // Cuts the token out of its JSON: the opening {"token":" is 10 characters and the closing
    // quote, brace and line feed are 3, hence size minus 13.
    std::string issued = w.body.substr(10, w.body.size() - 13);

    // Verifying with the fixture's key shows that the handler signs with the configured one.
    auto claims = token::verify(issued, testing::signingKey, now);
    ASSERT_TRUE(claims) << claims.error().message;
    // 86400 seconds are 24 hours, counted from the installed clock.
    EXPECT_EQ((*claims)["exp"], now + 86400);
    EXPECT_EQ((*claims)["username"], "root");
    EXPECT_TRUE(capture.lines().empty());

    // The administrator's password may be stored as a hash instead.
    writeFile(adminFile, R"({"username":"root","password":")" + hashPassword("pw").value() + "\"}");
    EXPECT_EQ(call(adminLoginHandler, request("POST", "/", R"({"username":"root","password":"pw"})")).statusCode, 200);
}

// Covers wrong credentials, a broken body, an unusable admin.json and a missing signing key; the
// last two are the server's own failures and answer 500.
TEST_F(Login, AdminLoginRefusals) {
    writeFile(adminFile, R"({"username":"root","password":"pw"})");
    // Both the name and the password are compared with their case, and a missing name does not
    // match the stored one.
    for (const char* body :
         {R"({"username":"root","password":"pW"})", R"({"username":"Root","password":"pw"})", R"({"password":"pw"})"}) {
        auto w = call(adminLoginHandler, request("POST", "/api/admin/login", body));
        EXPECT_EQ(w.statusCode, 401) << body;
        EXPECT_EQ(w.body, credentialsRefused) << body;
        EXPECT_FALSE(w.headers.has("Content-Type"));
    }
    expectPlainError(call(adminLoginHandler, request("POST", "/api/admin/login", "{\"username\":")), 400,
                     "Invalid request body");

    // An unusable admin.json and the log line it must cause.
    struct Broken {
        const char* content; // nullptr: no file
        const char* logged;  // the line, or its start where the JSON reader words the reason
    };
    // The file must be one JSON value and nothing else, whereas a request body may have text after
    // its first value. In the second entry the object takes 35 characters and a space follows, so
    // the error falls on column 37, the m of "more".
    const Broken broken[] = {
        {nullptr, "Failed to load admin credentials: open admin.json: No such file or directory"},
        {R"({"username":"root","password":"pw"} more)",
         "Failed to load admin credentials: admin.json: line 1, column 37: syntax error while parsing value - "
         "invalid literal"},
        // Without a stored password an empty login would pass.
        {R"({"username":""})", "Failed to load admin credentials: admin.json: no password is set"},
    };
    for (const Broken& b : broken) {
        // Removing the file first is what makes the nullptr entry a missing file. That these
        // entries fail after the good file above worked shows that the handler reads the file on
        // each request.
        std::filesystem::remove(adminFile);
        if (b.content) writeFile(adminFile, b.content);
        capture.clear();
        // The reply stays general; the reason goes to the log alone.
        expectPlainError(call(adminLoginHandler, request("POST", "/api/admin/login", "{}")), 500,
                         "Internal server error");
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with(b.logged)) << lines[0];
    }

    writeFile(adminFile, R"({"username":"root","password":"pw"})");
    // An empty configuration has no signing key, so token::sign refuses. The credentials must be
    // right here, or the login would end in a 401 before a token is made.
    setConfig({});
    expectPlainError(call(adminLoginHandler, request("POST", "/", R"({"username":"root","password":"pw"})")), 500,
                     "Failed to generate token");
}

// Walks one address through a cleared count, a lockout and its end, with the clock set by hand for
// each step.
TEST_F(Login, TenFailedAdminLoginsFromOneAddressLockItOutForTheMinute) {
    writeFile(adminFile, R"({"username":"root","password":"pw"})");
    std::int64_t at = now;
    // Reads the local by reference, so each change of at moves the service's time. TearDown
    // replaces this clock before another test runs.
    setClock([&at] { return at; });
    // The port differs in each step, so the count can only reach ten if it is kept by address
    // without the port.
    auto login = [](const char* password, const char* peer) {
        auto req = request("POST", "/api/admin/login",
                           std::string(R"({"username":"root","password":")") + password + "\"}");
        req.remoteAddr = peer;
        return call(adminLoginHandler, req);
    };
    struct Step {
        std::int64_t second; // after the first failure
        const char* password;
        const char* peer;
        int status;
        const char* retryAfter; // "" when none
    };
    // The success at second 4 matters: had the four earlier failures stayed counted, the second
    // failure at second 6 would be the tenth and the next attempt would get 429. As it is, the ten
    // run from second 5 to second 8 and the lock ends at 5 + 60 = 65, so Retry-After is 57 at
    // second 8 and 1 at second 64.
    const Step steps[] = {
        {0, "x", "127.0.0.1:1", 401, ""},      {1, "x", "127.0.0.1:2", 401, ""},
        {2, "x", "127.0.0.1:3", 401, ""},      {3, "x", "127.0.0.1:4", 401, ""},
        {4, "pw", "127.0.0.1:5", 200, ""}, // a success clears the count
        {5, "x", "127.0.0.1:6", 401, ""},      {5, "x", "127.0.0.1:7", 401, ""},
        {5, "x", "127.0.0.1:8", 401, ""},      {5, "x", "127.0.0.1:9", 401, ""},
        {6, "x", "127.0.0.1:10", 401, ""},     {6, "x", "127.0.0.1:11", 401, ""},
        {6, "x", "127.0.0.1:12", 401, ""},     {6, "x", "127.0.0.1:13", 401, ""},
        {7, "x", "127.0.0.1:14", 401, ""},     {8, "x", "127.0.0.1:15", 401, ""}, // the tenth
        {8, "pw", "127.0.0.1:16", 429, "57"}, // even the right password waits
        {64, "x", "[::1]:17", 401, ""},        // another address is not affected
        {64, "pw", "127.0.0.1:18", 429, "1"},
        {65, "pw", "127.0.0.1:19", 200, ""},   // the minute since the first of the ten has passed
    };
    for (const auto& step : steps) {
        at = now + step.second;
        auto w = login(step.password, step.peer);
        EXPECT_EQ(w.statusCode, step.status) << step.second << " " << step.peer;
        EXPECT_EQ(w.headers.value("Retry-After"), step.retryAfter) << step.second << " " << step.peer;
        if (step.status == 429) {
            EXPECT_EQ(w.body, "Too many failed logins\n");
        }
    }
    // One line for the whole run: neither the failures before the tenth nor the attempts turned
    // away while locked add another. The address is logged without its port.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"[AUTH] 관리자 로그인 잠금 - IP: 127.0.0.1, 실패: 10회, 잠금: 60초"});
}

// The user route locks like the administrator route, and IPv6 addresses are counted by their /64
// prefix.
TEST_F(Login, TenFailedUserLoginsLockOutTheAddressAndItsSlash64) {
    writeFile(usersFile, R"([{"id":1,"username":"kim","password":"one"}])");
    auto login = [](const char* username, const char* password, const char* peer) {
        auto req = request("POST", "/api/login",
                           std::string(R"({"username":")") + username + R"(","password":")" + password + "\"}");
        req.remoteAddr = peer;
        return call(loginHandler, req);
    };
    // Unknown names and wrong passwords count alike, from any address of one /64.
    for (int i = 0; i < 10; ++i) {
        // Gives ::1 to ::10, ten different addresses that share the first 64 bits.
        std::string peer = "[2001:db8::" + std::to_string(i + 1) + "]:4000";
        auto w = login(i % 2 ? "kim" : "nobody", "wrong", peer.c_str());
        EXPECT_EQ(w.statusCode, 401) << i;
    }
    struct Case {
        const char* peer;
        int status;
    };
    // The first four groups make up the /64, so ffff in the seventh group changes nothing while 1
    // in the fourth is another network.
    const Case cases[] = {
        {"[2001:db8::1]:4000", 429},        // even with the right password
        {"[2001:db8::ffff:1]:5000", 429},   // another host of the same /64
        {"[2001:db8:0:1::1]:4000", 200},    // the next /64 is not affected
        {"192.0.2.1:4000", 200},
    };
    for (const auto& c : cases) {
        auto w = login("kim", "one", c.peer);
        EXPECT_EQ(w.statusCode, c.status) << c.peer;
        if (c.status == 429) {
            // The clock stands still in this test, so the full minute is still to run.
            EXPECT_EQ(w.headers.value("Retry-After"), "60") << c.peer;
            EXPECT_EQ(w.body, "Too many failed logins\n");
        }
    }
    auto lines = capture.lines();
    // Counts this one line because the user route also logs every request.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[AUTH] 로그인 잠금 - IP: 2001:db8::/64, 실패: 10회, 잠금: 60초"), 1);
}

// What authenticateJWT lets through, and what it logs and answers for each refusal.
class TokenCheck : public Login {
protected:
    // Sends one request through authenticateJWT, with nullopt for no header at all and "" for an
    // empty one. The flag and the capture are reset first, so afterwards both speak of this call
    // alone.
    http::MemoryResponseWriter check(std::optional<std::string> authorization) {
        reached = false;
        auto req = request("GET", "/api/users");
        if (authorization) req.headers.add("Authorization", *authorization);
        capture.clear();
        return call(authenticateJWT([this](http::ResponseWriter& w, const http::Request&) {
                        reached = true;
                        // The 204 tells a request that was let through from the 401 of a refusal.
                        w.writeHeader(204);
                    }),
                    req);
    }
    bool reached = false;
};

// Signs any header and claims, where token::sign writes fixed ones. With the right key the
// signature matches, so a refusal must come from the content.
std::string forged(std::string_view header, std::string_view claims, std::string_view key) {
    std::string input = token::base64UrlEncode(header) + "." + token::base64UrlEncode(claims);
    return input + "." + token::signature(input, key);
}

// A missing or misshapen header is logged with the user agent, a token that fails verification
// with the reason; the client sees just the short reply.
TEST_F(TokenCheck, EachRefusalWithItsLine) {
    const std::string where = "Method: GET, Path: /api/users, IP: 127.0.0.1:50000";
    const std::string good = adminToken(now + 10);
    struct Case {
        std::optional<std::string> authorization;
        std::string reply;
        std::string logged;
    };
    // The scheme must be exactly "Bearer" and one space. With two spaces the second belongs to the
    // token: its 36-character header part becomes 37 long, a length base64url cannot have.
    const Case cases[] = {
        {std::nullopt, "Missing token", "[AUTH] 토큰 누락 - " + where + ", User-Agent: probe/1.0"},
        {"", "Missing token", "[AUTH] 토큰 누락 - " + where + ", User-Agent: probe/1.0"},
        {"bearer " + good, "Invalid token format", "[AUTH] 잘못된 토큰 형식 - " + where + ", User-Agent: probe/1.0"},
        {"Bearer", "Invalid token format", "[AUTH] 잘못된 토큰 형식 - " + where + ", User-Agent: probe/1.0"},
        {"Token " + good, "Invalid token format", "[AUTH] 잘못된 토큰 형식 - " + where + ", User-Agent: probe/1.0"},
        {"Bearer ", "Invalid token",
         "[AUTH] 토큰 파싱 실패 - " + where + ", Error: the token does not have three parts"},
        {"Bearer  " + good, "Invalid token",
         "[AUTH] 토큰 파싱 실패 - " + where + ", Error: the token header is not valid base64url"},
        {"Bearer " + token::sign("admin", now + 10, "another key of 26 letters!").value(), "Invalid token",
         "[AUTH] 토큰 파싱 실패 - " + where + ", Error: the token signature does not match"},
        {"Bearer " + forged(R"({"alg":"HS512","typ":"JWT"})", R"({"exp":1800000010})", testing::signingKey),
         "Invalid token",
         "[AUTH] 토큰 파싱 실패 - " + where + ", Error: the token is signed with another algorithm than HS256"},
        {"Bearer " + forged(R"({"alg":"HS256"})", R"({"username":"admin"})", testing::signingKey), "Invalid token",
         "[AUTH] 토큰 파싱 실패 - " + where + ", Error: the token has no numeric exp claim"},
        {"Bearer " + adminToken(now - 1), "Invalid token",
         "[AUTH] 토큰 파싱 실패 - " + where + ", Error: the token has expired"},
    };
    for (const Case& c : cases) {
        auto w = check(c.authorization);
        expectPlainError(w, 401, c.reply);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.logged}) << c.logged;
        EXPECT_FALSE(reached);
    }
    // The same token passes when sent properly, so the refusals built on it above were due to the
    // header's form.
    EXPECT_EQ(check("Bearer " + good).statusCode, 204);
    EXPECT_TRUE(reached);
    EXPECT_TRUE(capture.lines().empty());
}

// A token is still good in the second equal to its exp and refused one second later.
TEST_F(TokenCheck, GoodThroughItsExpirySecondOnly) {
    const std::string expiring = "Bearer " + adminToken(now);
    check(expiring);
    EXPECT_TRUE(reached);

    setClock([] { return now + 1; });
    expectPlainError(check(expiring), 401, "Invalid token");
    EXPECT_FALSE(reached);
}

TEST_F(TokenCheck, TokenThatExpiresDuringTheCheck) {
    // The first reading of the clock verifies the token in its last second; the second is past it.
    int readings = 0;
    // Relies on nothing else reading the clock: adminToken gets its expiry as an argument and
    // request() takes no time. One more reading before verification would turn the reply into
    // "Invalid token".
    setClock([&readings] { return ++readings == 1 ? now : now + 1; });
    // The reply and the log line differ from those of a token that was already expired on arrival;
    // here the claims have been verified, so the line can name the user.
    expectPlainError(check("Bearer " + adminToken(now)), 401, "Token expired");
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{
                  "[AUTH] 토큰 만료 - Method: GET, Path: /api/users, IP: 127.0.0.1:50000, Username: admin"});
    EXPECT_FALSE(reached);
}

// Joins the two halves: what the administrator login issues is what authenticateJWT accepts.
TEST_F(TokenCheck, IssuedTokensPassUntilTheKeyChanges) {
    writeFile(adminFile, R"({"username":"root","password":"pw"})");
    auto w = call(adminLoginHandler, request("POST", "/api/admin/login", R"({"username":"root","password":"pw"})"));
    std::string issued = w.body.substr(10, w.body.size() - 13);
    check("Bearer " + issued);
    EXPECT_TRUE(reached);

    // Only the key differs. The token has a day left, so the refusal comes from its signature.
    ServiceConfig rotated;
    rotated.tokenSigningKey = "zyxwvutsrqponmlkjihgfedcba";
    setConfig(rotated);
    expectPlainError(check("Bearer " + issued), 401, "Invalid token");
}

} // namespace
} // namespace orvane::accounts
