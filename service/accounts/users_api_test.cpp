/*
 * Drives the account operations through their two route functions against a real users file,
 * checking both the reply and what the file holds afterwards. A test writes the list it needs,
 * sends requests with send(), and reads the result back through loadUsers(), or as raw text where
 * the bytes must not change. Stored hashes are checked by logging in with authenticateUser(),
 * because the password cannot be read back from them.
 */
#include "account_store.hpp"
#include "constants.hpp"
#include "test_support.hpp"

#include "base/log.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvane::accounts {
namespace {

using testing::authorized;
using testing::call;
using testing::request;

// The users file does not exist until a test writes it, which the tests of a missing list rely on.
class UsersApi : public testing::WorkFolder {
protected:
    // Every operation through its route, with a valid token unless the test says otherwise.
    http::MemoryResponseWriter send(const std::string& method, const std::string& path, const std::string& body = {}) {
        // Only the exact path "/api/users" goes to the list route; "/api/users/" with nothing
        // after it counts as a path with a number.
        http::Handler route = path == "/api/users" ? http::Handler(usersHandler) : http::Handler(userByIdHandler);
        return call(route, authorized(request(method, path, body)));
    }
    // Reads the file anew at each call, so a test sees what was really saved and not what the
    // reply says.
    std::vector<User> stored() { return loadUsers(usersFile).value().users; }
    // Keeps the order of the file, so comparing the result also checks the position of each
    // account.
    std::vector<std::int64_t> storedIds() {
        std::vector<std::int64_t> ids;
        for (const User& u : stored())
            ids.push_back(u.ID);
        return ids;
    }
    // Holds the log lines written during a test, so that a test can demand that there were none.
    log::Capture capture;
};

void expectReply(const http::MemoryResponseWriter& w, int status, const std::string& body) {
    EXPECT_EQ(w.statusCode, status);
    EXPECT_EQ(w.body, body);
}

// The message is inserted without escaping, so it must not hold quotes or backslashes. The closing
// line break is part of the reply.
std::string success(const std::string& message) {
    return "{\"status\":\"success\",\"message\":\"" + message + "\"}\n";
}

TEST_F(UsersApi, WrongMethodIsRefusedBeforeAnyTokenCheck) {
    const std::pair<const char*, const char*> wrong[] = {
        {"DELETE", "/api/users"}, {"PUT", "/api/users"},    {"PATCH", "/api/users"},
        {"GET", "/api/users/3"},  {"POST", "/api/users/3"}, {"OPTIONS", "/api/users/3"},
    };
    for (auto [method, path] : wrong) {
        http::Handler route = std::string(path) == "/api/users" ? http::Handler(usersHandler) : userByIdHandler;
        // Sent without a token on purpose: 405 instead of 401 proves that the method is looked at
        // first.
        auto w = call(route, request(method, path));
        expectReply(w, 405, "Method not allowed\n");
        EXPECT_EQ(w.headers.value("Content-Type"), "text/plain; charset=utf-8");
    }
    EXPECT_TRUE(capture.lines().empty());

    // The served methods do check the token.
    for (auto [method, path] : {std::pair{"GET", "/api/users"},
                                {"POST", "/api/users"},
                                {"PUT", "/api/users/3"},
                                {"DELETE", "/api/users/3"}}) {
        // There is no users file and no body here, so 401 also shows that the token is checked
        // before either is looked at.
        http::Handler route = std::string(path) == "/api/users" ? http::Handler(usersHandler) : userByIdHandler;
        expectReply(call(route, request(method, path)), 401, "Missing token\n");
    }
}

TEST_F(UsersApi, ListShowsNumbersAndNamesOnly) {
    // Number 2 stands before 1 to show that the list is not sorted. One password is clear text and
    // one has the form of a hash; neither may appear.
    writeFile(usersFile,
              R"([{"id":2,"username":"a<b>&c","password":"one"},{"id":1,"username":"kim","password":"$argon2id$x"}])");
    auto w = send("GET", "/api/users");
    expectReply(w, 200,
                R"([{"id":2,"username":"a\u003cb\u003e\u0026c"},{"id":1,"username":"kim"}])"
                "\n");
    EXPECT_EQ(w.headers.value("Content-Type"), "application/json");

    writeFile(usersFile, "null");
    expectReply(send("GET", "/api/users"), 200, "null\n");
    writeFile(usersFile, "[]");
    expectReply(send("GET", "/api/users"), 200, "[]\n");
    // One account with its number as text makes the whole list unreadable; it is not skipped.
    writeFile(usersFile, R"([{"id":"1"}])");
    expectReply(send("GET", "/api/users"), 500, "Failed to load users\n");
    // A missing file is an error too, not an empty list.
    std::filesystem::remove(usersFile);
    expectReply(send("GET", "/api/users"), 500, "Failed to load users\n");
}

TEST_F(UsersApi, NewAccountGetsTheLargestNumberPlusOne) {
    // Each row pairs the file before the request with the numbers expected after it, the new one
    // last. Negative numbers do not count towards the next: -5 is followed by 1, not -4.
    const std::pair<const char*, std::vector<std::int64_t>> cases[] = {
        {R"([{"id":1},{"id":7},{"id":2}])", {1, 7, 2, 8}},
        {"[]", {1}},
        {"null", {1}},
        {R"([{"id":-5}])", {-5, 1}},
    };
    for (const auto& [content, ids] : cases) {
        writeFile(usersFile, content);
        // The 99 in the body must have no effect on the number given.
        auto w = send("POST", "/api/users", R"({"id":99,"username":"new","password":"password1"})");
        expectReply(w, 200, success("User created"));
        EXPECT_EQ(w.headers.value("Content-Type"), "application/json");
        EXPECT_EQ(storedIds(), ids) << content;
        EXPECT_EQ(stored().back().Username, "new");
    }
    // A hand-written largest possible number leaves no next one.
    writeFile(usersFile, R"([{"id":9223372036854775807}])");
    expectReply(send("POST", "/api/users", R"({"username":"new","password":"password1"})"), 500, "Failed to save user\n");
    // The refused request must leave the one account as it was.
    EXPECT_EQ(storedIds(), std::vector<std::int64_t>{9223372036854775807});
}

TEST_F(UsersApi, CreatedAccountLogsInWithItsHashedPassword) {
    writeFile(usersFile, "[]");
    // Member names are accepted in any case: "Username" and "PASSWORD" fill the same fields as the
    // lower-case names.
    ASSERT_EQ(send("POST", "/api/users", R"({"Username":"lee","PASSWORD":"s3cret-s3cret"})").statusCode, 200);
    // Searches the raw file, so the clear password would be found in whatever member it was
    // stored.
    EXPECT_EQ(readFile(usersFile).find("s3cret"), std::string::npos);
    EXPECT_TRUE(authenticateUser(usersFile, "lee", "s3cret-s3cret"));
    EXPECT_FALSE(authenticateUser(usersFile, "lee", "secret"));
}

TEST_F(UsersApi, AccountNumberInThePath) {
    struct Case {
        const char* path;
        int status;
        const char* body;
    };
    // "+3" and "003" both read as 3. "-1" is a proper number that no account has, hence 404 and
    // not 400. 9223372036854775808 is one more than a signed 64-bit number can hold. "%203" is not
    // decoded by the handler, so the percent sign makes it invalid.
    const Case cases[] = {
        {"/api/users/+3", 200, "User updated"},        {"/api/users/003", 200, "User updated"},
        {"/api/users/3", 200, "User updated"},         {"/api/users/-1", 404, "User not found\n"},
        {"/api/users/4", 404, "User not found\n"},     {"/api/users/", 400, "Invalid user ID\n"},
        {"/api/users/3/x", 400, "Invalid user ID\n"},  {"/api/users/ 3", 400, "Invalid user ID\n"},
        {"/api/users/%203", 400, "Invalid user ID\n"}, {"/api/users/3.0", 400, "Invalid user ID\n"},
        {"/api/users/+", 400, "Invalid user ID\n"},    {"/api/users/9223372036854775808", 400, "Invalid user ID\n"},
    };
    for (const Case& c : cases) {
        // Written again for each row, because a successful change renames the account.
        writeFile(usersFile, R"([{"id":3,"username":"kim","password":"$argon2id$x"}])");
        const std::string before = readFile(usersFile);
        auto w = send("PUT", c.path, R"({"username":"park","password":"password1"})");
        std::string expected = c.status == 200 ? success(c.body) : c.body;
        expectReply(w, c.status, expected);
        if (c.status == 200) {
            EXPECT_EQ(stored().at(0).Username, "park") << c.path;
        } else {
            // Compares the whole text: a refused request must not even rewrite the file with equal
            // content.
            EXPECT_EQ(readFile(usersFile), before) << c.path;
        }
    }
    // A negative number works when the file has it. "3/" is refused although account 3 exists, so
    // 3 must remain.
    writeFile(usersFile, R"([{"id":-1,"username":"odd"},{"id":3}])");
    expectReply(send("DELETE", "/api/users/-1"), 200, success("User deleted"));
    expectReply(send("DELETE", "/api/users/3/"), 400, "Invalid user ID\n");
    EXPECT_EQ(storedIds(), std::vector<std::int64_t>{3});
}

TEST_F(UsersApi, ChangeReplacesNameAndPasswordKeepingNumberAndPlace) {
    writeFile(usersFile,
              R"([{"id":1,"username":"a"},{"id":3,"username":"kim","password":"old","Email":"k@x"},{"id":5}])");
    // The number in the path decides; the 99 in the body neither selects an account nor renumbers
    // one.
    expectReply(send("PUT", "/api/users/3", R"({"id":99,"username":"kim2","password":"new-password"})"), 200,
                success("User updated"));
    EXPECT_EQ(storedIds(), (std::vector<std::int64_t>{1, 3, 5}));
    EXPECT_EQ(stored()[1].Username, "kim2");
    EXPECT_TRUE(authenticateUser(usersFile, "kim2", "new-password"));
    EXPECT_FALSE(authenticateUser(usersFile, "kim2", "old"));
    // Members the service does not know are gone once the list is written again.
    EXPECT_EQ(readFile(usersFile).find("Email"), std::string::npos);

    const std::string before = readFile(usersFile);
    // An id of the wrong type spoils the body even though a correct one would be ignored.
    for (const char* body : {"", "[]", R"({"id":"3"})", R"({"username":["x"]})"})
        expectReply(send("PUT", "/api/users/3", body), 400, "Invalid request body\n");
    // One byte over the limit. Blanks alone would be an invalid body with 400, so 413 shows that
    // the size is checked before the body is decoded.
    expectReply(send("PUT", "/api/users/3", std::string(maxRequestBodyBytes + 1, ' ')), 413,
                "Request body too large\n");
    EXPECT_EQ(readFile(usersFile), before);
}

TEST_F(UsersApi, AnAccountNeedsANameOfOneToSixtyFourCharactersAndAPasswordOfEight) {
    struct Case {
        std::string username;
        std::string password;
        int status;
        std::string reply;
    };
    const std::string nameRefused = "Invalid username: 1 to 64 characters, no control characters\n";
    const std::string passwordRefused = "Invalid password: at least 8 characters\n";
    // The limits are tried from both sides: 64 and 65 characters for the name, 7 and 8 for the
    // password. The Korean password of 7 characters takes 21 bytes, so counting bytes would
    // wrongly let it through. The bytes c2 85 are U+0085, a control character beyond ASCII.
    const Case cases[] = {
        {"", "password1", 400, nameRefused},
        {std::string(65, 'a'), "password1", 400, nameRefused},
        {"tab\there", "password1", 400, nameRefused},
        {"line\nfeed", "password1", 400, nameRefused},
        {"del\x7f", "password1", 400, nameRefused},
        {"c1\xc2\x85", "password1", 400, nameRefused},
        {"kim", "", 400, passwordRefused},
        {"kim", "1234567", 400, passwordRefused},
        {"kim", "비밀번호칠자임", 400, passwordRefused},
        {std::string(64, 'a'), "12345678", 200, ""},
        {"김철수 Kim", "비밀번호는여덟자", 200, ""},
    };
    for (const auto& c : cases) {
        writeFile(usersFile, R"([{"id":1,"username":"kim","password":"$argon2id$x"}])");
        const std::string before = readFile(usersFile);
        // Control characters reach the service escaped, as JSON carries them.
        const std::string text = nlohmann::json{{"username", c.username}, {"password", c.password}}.dump();
        // Adding and changing must obey the same rules. Account 1 is still there after the
        // addition, so the change finds it without a new file.
        for (const auto& [method, path] : {std::pair{"POST", "/api/users"}, std::pair{"PUT", "/api/users/1"}}) {
            auto w = send(method, path, text);
            if (c.status == 200) {
                // The two methods answer with different messages, so only the status is compared.
                EXPECT_EQ(w.statusCode, 200) << c.username << " " << method;
            } else {
                expectReply(w, c.status, c.reply);
                EXPECT_EQ(readFile(usersFile), before) << c.username;
            }
        }
    }
}

TEST_F(UsersApi, RemovalKeepsTheOthersInOrder) {
    writeFile(usersFile, R"([{"id":4},{"id":2},{"id":9}])");
    // The body is not JSON, yet the removal succeeds, because it never looks at the body.
    expectReply(send("DELETE", "/api/users/2", "not read"), 200, success("User deleted"));
    EXPECT_EQ(storedIds(), (std::vector<std::int64_t>{4, 9}));
    // Removing the same account again is an error, not a silent success.
    expectReply(send("DELETE", "/api/users/2"), 404, "User not found\n");

    writeFile(usersFile, R"([{"id":1,"username":"only","password":"$argon2id$x"}])");
    expectReply(send("DELETE", "/api/users/1"), 200, success("User deleted"));
    // Removing the last account leaves an empty array, so the list can still be loaded and added
    // to.
    EXPECT_EQ(readFile(usersFile), "[]");
}

TEST_F(UsersApi, NoListFileMeansNothingIsCreated) {
    // These bodies are valid, so the missing file is the only cause of the failure; a change must
    // not create it.
    expectReply(send("POST", "/api/users", R"({"username":"a","password":"password1"})"), 500, "Failed to load users\n");
    expectReply(send("PUT", "/api/users/1", R"({"username":"a","password":"password1"})"), 500, "Failed to load users\n");
    expectReply(send("DELETE", "/api/users/1"), 500, "Failed to load users\n");
    EXPECT_FALSE(std::filesystem::exists(usersFile));
    // The file is still missing, so 400 instead of 500 shows that the body is checked before the
    // list is loaded.
    for (const char* body : {"{", R"({"password":1})", "7"})
        expectReply(send("POST", "/api/users", body), 400, "Invalid request body\n");
}

TEST_F(UsersApi, ClearTextPasswordsAreHashedAtTheNextChange) {
    writeFile(usersFile, R"([{"id":1,"username":"kim","password":"one"},{"id":2,"username":"lee","password":"two"}])");
    // Still accepted as they are, and a login does not rewrite the file.
    EXPECT_TRUE(authenticateUser(usersFile, "kim", "one"));
    EXPECT_NE(readFile(usersFile).find("\"one\""), std::string::npos);

    // The request removes account 2, but the save writes the whole list and hashes the clear
    // password of account 1 on the way.
    ASSERT_EQ(send("DELETE", "/api/users/2").statusCode, 200);
    auto users = stored();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(isPasswordHash(users[0].Password)) << users[0].Password;
    // The same password must still log in, now checked against its hash.
    EXPECT_TRUE(authenticateUser(usersFile, "kim", "one"));
}

TEST_F(UsersApi, FailedWriteAnswersAndKeepsTheFile) {
    // Each name alone is longer than the 2048 bytes allowed below, so the list stays too large
    // even after one account is removed or renamed. Names this long load because the 64-character
    // rule applies to requests, not to accounts already in the file.
    const std::string content = R"([{"id":1,"username":")" + std::string(3000, 'a') +
                                R"(","password":"$argon2id$x"},)" + R"({"id":2,"username":")" + std::string(3000, 'b') +
                                R"(","password":"$argon2id$y"}])";
    writeFile(usersFile, content);
    {
        // Lives only inside this block, so the limit covers the three requests and not the
        // comparison after them.
        testing::FileSizeLimit limit(2048);
        expectReply(send("POST", "/api/users", R"({"username":"c","password":"password1"})"), 500, "Failed to save user\n");
        expectReply(send("PUT", "/api/users/1", R"({"username":"c","password":"password1"})"), 500, "Failed to save user\n");
        expectReply(send("DELETE", "/api/users/1"), 500, "Failed to save users\n");
    }
    // A failed write must leave the old list whole, not cut off at the limit.
    EXPECT_EQ(readFile(usersFile), content);
}

} // namespace
} // namespace orvane::accounts
