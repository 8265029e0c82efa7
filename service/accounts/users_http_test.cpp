/*
 * Drives the login and account handlers through a real server and router, so that concurrency,
 * header handling and body limits are tested as a client meets them. The fixture starts the server
 * and writes the admin credentials that `adminLogin` trades for a bearer token. One test sets
 * fifty creating threads against a reading thread, then checks the stored list and a login; the
 * other sends single requests and checks the refusals and the access line logged.
 */
#include "account_store.hpp"
#include "constants.hpp"
#include "test_support.hpp"

#include "base/json_read.hpp"
#include "base/log.hpp"
#include "shell/http_server.hpp"
#include "shell/router.hpp"
#include "shell/test_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace orvane::accounts {
namespace {

using test::httpRequest;

// The account routes behind the real server and router, on a loopback port of their own.
class UsersOverHttp : public testing::WorkFolder {
protected:
    void SetUp() override {
        WorkFolder::SetUp();
        auto router = shell::makeRouter({
            {"/api/login", loginHandler},
            {"/api/admin/login", adminLoginHandler},
            {"/api/users", usersHandler},
            {"/api/users/", userByIdHandler},
        });
        // Port 0 lets the system pick a free port, so requests must ask `server->port()`.
        auto started = shell::startServer("127.0.0.1", 0, router);
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
        writeFile(adminFile, R"({"username":"root","password":"pw"})");
    }
    void TearDown() override {
        // A failed assertion in SetUp leaves `server` null, and GoogleTest still runs TearDown.
        if (server) server->stop();
        WorkFolder::TearDown();
    }

    // EXPECT, not ASSERT, because the function returns a value: after a failed login the test goes
    // on with an empty token.
    std::string adminLogin() {
        auto reply =
            httpRequest(server->port(), "POST", "/api/admin/login", {}, R"({"username":"root","password":"pw"})");
        EXPECT_EQ(reply.status, 200) << reply.body;
        auto body = json::parseWhole(reply.body);
        return body && body->contains("token") ? (*body)["token"].get<std::string>() : std::string();
    }

    std::unique_ptr<shell::Server> server;
    log::Capture capture;
};

TEST_F(UsersOverHttp, FiftyCreationsAtOnceGiveFiftyNumbersAndNoHalfWrittenFile) {
    writeFile(usersFile, "[]");
    const std::vector<std::pair<std::string, std::string>> auth{{"Authorization", "Bearer " + adminLogin()}};
    constexpr int creations = 50;

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, badReads{0};
    // The thread only counts failures; they are judged after the join.
    std::thread reader([&] {
        while (!done) {
            // The file as any other program would read it, and the list as the route serves it.
            if (!json::parseWhole(readFile(usersFile))) ++badReads;
            auto listed = httpRequest(server->port(), "GET", "/api/users", auth);
            if (listed.status != 200 || !json::parseWhole(listed.body)) ++badReads;
            ++reads;
        }
    });
    // Sized before the threads start, so each writes its own element without a lock.
    std::vector<int> statuses(creations);
    std::vector<std::thread> writers;
    // `i` is captured by value because the loop changes it while earlier threads still run.
    for (int i = 0; i < creations; ++i)
        writers.emplace_back([&, i] {
            // A crowd larger than the user lane's queue: a request turned away busy comes back, as
            // a client told Retry-After does.
            do {
                statuses[i] = httpRequest(server->port(), "POST", "/api/users", auth,
                                          R"({"username":"user)" + std::to_string(i) + R"(","password":"password)" +
                                              std::to_string(i) + "\"}")
                                  .status;
                if (statuses[i] == 503) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            } while (statuses[i] == 503);
        });
    for (auto& t : writers)
        t.join();
    // Set only once every writer has been joined, so the reader overlaps the creations to their
    // end.
    done = true;
    reader.join();

    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), creations);
    // Without at least one pass of the reader, zero bad reads would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    auto users = loadUsers(usersFile).value().users;
    ASSERT_EQ(users.size(), static_cast<std::size_t>(creations));
    std::set<std::int64_t> ids;
    std::set<std::string> names;
    for (const User& u : users) {
        ids.insert(u.ID);
        names.insert(u.Username);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(creations));
    // Fifty distinct numbers with lowest 1 and highest 50 can only be 1 to 50 without a gap.
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), creations);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(creations));

    auto login = httpRequest(server->port(), "POST", "/api/login", {}, R"({"username":"user7","password":"password7"})");
    EXPECT_EQ(login.status, 200);
    EXPECT_EQ(login.body, "{\"status\":\"success\",\"message\":\"Login successful\"}\n");
}

TEST_F(UsersOverHttp, WhatTheWireAddsOrTakesAway) {
    writeFile(usersFile, "[]");
    // Blanks around a header value are not part of it, so "Bearer " arrives as "Bearer".
    auto bare = httpRequest(server->port(), "GET", "/api/users", {{"Authorization", "Bearer "}});
    EXPECT_EQ(bare.status, 401);
    EXPECT_EQ(bare.body, "Invalid token format\n");

    // Drops what the request above logged, so that exactly one line is expected below.
    capture.clear();
    auto get = httpRequest(server->port(), "GET", "/api/login", {{"User-Agent", "probe/2.0"}});
    EXPECT_EQ(get.status, 405);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The prefix ends at the colon because the client's port differs from run to run.
    EXPECT_TRUE(lines[0].starts_with("API 접근: /api/login | Method: GET | IP: 127.0.0.1:")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" | User-Agent: probe/2.0")) << lines[0];

    // One byte over the limit.
    auto large = httpRequest(server->port(), "POST", "/api/admin/login", {}, std::string(maxRequestBodyBytes + 1, ' '));
    EXPECT_EQ(large.status, 413);
}

} // namespace
} // namespace orvane::accounts
