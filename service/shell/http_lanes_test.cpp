// The front's lanes: requests of one kind queue apart from the others, a full or late queue answers
// 503 with Retry-After, and a request whose peer has gone is never run.

#include "shell/http_server.hpp"
#include "shell/test_client.hpp"

#include "base/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orvane;
using namespace std::chrono_literals;
using test::httpRequest;

namespace {

// Holds every "/slow" request until released; counts the handlers that ran.
struct Gate {
    // Guards open and waiting. The one condition variable serves both the held handlers and the
    // test thread, hence notify_all: waking a single waiter could pick the wrong one.
    std::mutex mutex;
    std::condition_variable changed;
    // Never set back to false, so "/slow" requests that arrive after a release pass straight
    // through.
    bool open = false;
    // Counts arrivals and is never lowered, so it also includes handlers that have already left
    // the gate.
    int waiting = 0;
    // Atomic because the tests read it without taking the mutex.
    std::atomic<int> ran{0};

    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        ++ran;
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Gives up with false after five seconds, so a request that never reaches its handler fails
    // the test instead of hanging it.
    bool waitForWaiting(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return waiting >= n; });
    }
};

class Lanes : public ::testing::Test {
protected:
    void start(std::chrono::milliseconds deadline) {
        shell::ServerOptions options;
        // Lane 0 for "/fast", lane 1 (one thread, two places) for "/slow".
        options.lanes = {shell::LaneOptions{1, 8, 10s}, shell::LaneOptions{1, 2, deadline}};
        options.laneOf = [](const http::Request& req) -> std::size_t { return req.path == "/slow" ? 1 : 0; };
        auto handler = [this](http::ResponseWriter& w, const http::Request& req) {
            if (req.path == "/slow") gate.pass();
            w.writeHeader(200);
            (void)w.write(req.path);
        };
        auto started = shell::startServer("127.0.0.1", 0, handler, options);
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
    }
    // The gate opens first, because a test that ended early may have left a handler waiting there
    // while the server is being stopped.
    void TearDown() override {
        gate.release();
        if (server) server->stop();
    }
    // Keep the returned future: the destructor of a future from std::async waits for the call to
    // finish, and here the reply may come only after the gate opens.
    std::future<test::HttpReply> slowRequest() {
        return std::async(std::launch::async, [port = server->port()] { return httpRequest(port, "GET", "/slow"); });
    }

    // Declared before the server, so it is destroyed after it; the handler uses the gate through
    // this.
    Gate gate;
    std::unique_ptr<shell::Server> server;
    log::Capture logs;
};

TEST_F(Lanes, AFullLaneTurnsAwayItsOwnRequestsOnlyAndWithRetryAfter) {
    start(10s);
    auto first = slowRequest(); // runs, held at the gate
    ASSERT_TRUE(gate.waitForWaiting(1));
    auto second = slowRequest(); // waits in the queue
    // The gate cannot report the second request, since a queued one has not reached the handler.
    // The pause gives it time to take the last place.
    std::this_thread::sleep_for(200ms);

    // Sent on the test thread while the gate is still closed, so the answer has to come without
    // the lane's only thread.
    auto refused = httpRequest(server->port(), "GET", "/slow");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "Service busy\n");
    EXPECT_EQ(refused.headers.value("Retry-After"), "1");

    auto fast = httpRequest(server->port(), "GET", "/fast");
    EXPECT_EQ(fast.status, 200) << "another lane does not wait behind a full one";
    EXPECT_EQ(fast.body, "/fast");

    gate.release();
    EXPECT_EQ(first.get().body, "/slow");
    EXPECT_EQ(second.get().body, "/slow");
    EXPECT_EQ(httpRequest(server->port(), "GET", "/slow").status, 200) << "the lane takes requests again";
}

TEST_F(Lanes, ARequestPastItsDeadlineIsAnsweredBusyWithoutRunning) {
    start(300ms);
    auto first = slowRequest();
    ASSERT_TRUE(gate.waitForWaiting(1));
    auto late = slowRequest();
    std::this_thread::sleep_for(600ms); // longer than the deadline
    gate.release();
    // The first request was held well beyond 300 ms and still succeeds: the deadline limits the
    // wait in the queue, not the run.
    EXPECT_EQ(first.get().status, 200);
    auto reply = late.get();
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.headers.value("Retry-After"), "1");
    EXPECT_EQ(gate.ran, 1);
}

TEST_F(Lanes, ARequestWhosePeerHungUpIsDroppedFromTheQueue) {
    start(10s);
    auto first = slowRequest();
    ASSERT_TRUE(gate.waitForWaiting(1));
    {
        // A peer that asks and leaves while its request waits.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(server->port());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        std::string request = "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        // Time for the request to be read and queued before the socket closes; the pause after the
        // close lets the server notice the hang-up while the gate still holds the lane.
        std::this_thread::sleep_for(200ms);
        ::close(fd);
    }
    std::this_thread::sleep_for(200ms);
    gate.release();
    EXPECT_EQ(first.get().status, 200);
    EXPECT_EQ(httpRequest(server->port(), "GET", "/slow").status, 200);
    // The two are the first request and the one just sent. The handler raises ran before it writes
    // its reply, so both are counted by now.
    EXPECT_EQ(gate.ran, 2) << "the request of the peer that left was not run";
}

} // namespace
