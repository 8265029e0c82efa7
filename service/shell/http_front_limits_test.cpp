// The front against peers that stay silent, never read, come in crowds or send HEAD; with time-outs
// shortened so that the cases run in seconds.

#include "shell/front_key.hpp"
#include "shell/http_server.hpp"
#include "shell/road_routes.hpp"
#include "shell/routes.hpp"
#include "shell/test_client.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "reader/road_store.hpp"
#include "sanitizers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orvane;
using namespace std::chrono_literals;
using test::httpRequest;

namespace {

using front_testing::key;

// A plain loopback socket, so that a test decides exactly what is sent and when it is read.
class Peer {
public:
    // A failed connect is not a test failure here: it leaves fd_ at -1 for connected() to report,
    // which the crowd tests use to stop or skip.
    explicit Peer(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Peer() {
        if (fd_ >= 0) ::close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // MSG_NOSIGNAL makes a send to a closed connection return an error; without it SIGPIPE would
    // end the test process.
    void send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // Reads what arrives within `limit` (stopping early at `until` when given); false when the server
    // closed the connection.
    bool receive(std::string& out, std::chrono::milliseconds limit, std::string_view until = {}) {
        // One deadline for the whole call: each wait gets only what is left of it, so data that
        // trickles in can't stretch the limit.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (until.empty() || out.find(until) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return true;
            pollfd p{fd_, POLLIN, 0};
            // Running out of time counts as still open, so true means "not closed" and not that
            // something arrived or that `until` was found.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return true;
            char buf[65536];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // 0 is an orderly close and a negative value an error such as a reset; both mean that
            // the connection is over.
            if (n <= 0) return false;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // True when the server has closed the connection within `limit`.
    bool closedWithin(std::chrono::milliseconds limit) {
        // Reads in slices of 100 ms and throws the bytes away, so replies still under way don't
        // hide the close that follows them.
        std::string ignored;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!receive(ignored, 100ms)) return true;
            ignored.clear();
        }
        return false;
    }

private:
    int fd_ = -1;
};

// `extra` must be whole header lines, each with its own CRLF, as the blank line that ends the
// header is added right behind it.
std::string roadRequest(std::string_view method = "GET", std::string_view extra = "") {
    return std::string(method) + " /api/svgdata HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + key + "\r\n" +
           std::string(extra) + "\r\n";
}

// Gives the same records for the same count, so a test can build its expected body by calling it
// again. Record 13, for example, gets "2" and "1" from 13 / 6 and 13 % 6, and is a Player hand
// because 13 % 3 is not 0.
road::Road roadOf(int records) {
    road::Road road;
    for (int i = 0; i < records; ++i)
        road.push_back({std::to_string(i / 6), std::to_string(i % 6), i % 3 ? "P" : "B", i % 3 ? "player" : "banker",
                        "div > svg:nth-child(" + std::to_string(i) + ")", "tag:svg"});
    return road;
}

class FrontLimits : public ::testing::Test {
protected:
    // The configuration and the road store belong to the process, not to a server, so they are set
    // anew before each test.
    void SetUp() override { setConfig(ServiceConfig{key, "s", "", ""}); road::resetForTests(); }
    void TearDown() override {
        // There is no server if the start failed or the test was skipped before it. It stops
        // before the store is reset, since its handlers read that store.
        if (server) server->stop();
        road::resetForTests();
    }
    void start(shell::ServerOptions options) {
        // Port 0 lets the system choose a free one; port() reports which it was.
        auto started = shell::startServer("127.0.0.1", 0, shell::buildRouteTable(), std::move(options));
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
    }
    // The three times lie well apart, so a test can tell by the moment of the close which of them
    // applied.
    static shell::ServerOptions shortTimes() {
        shell::ServerOptions options = shell::frontOptions();
        options.headerTimeout = 400ms;
        options.idleTimeout = 2000ms;
        options.writeTimeout = 1000ms;
        return options;
    }
    std::uint16_t port() const { return server->port(); }

    std::unique_ptr<shell::Server> server;
    log::Capture logs;
};

} // namespace

TEST_F(FrontLimits, SilentAndSlowPeersAreClosedAfterTheirTimeOut) {
    start(shortTimes());
    struct Case {
        const char* name;
        std::string sent;
    };
    const Case cases[] = {
        {"nothing sent", ""},
        {"half a header", "GET /api/svgdata HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
        {"header without its body", "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\nab"},
    };
    // The peers come one after another, each with a connection of its own. The 5 s are far above
    // the shortened times, so a slow machine doesn't fail the test.
    for (const auto& c : cases) {
        Peer peer(port());
        ASSERT_TRUE(peer.connected());
        if (!c.sent.empty()) peer.send(c.sent);
        EXPECT_TRUE(peer.closedWithin(5s)) << c.name;
    }
    // After three connections ended by time-out the listener must still serve an ordinary request.
    EXPECT_EQ(httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}}).status, 200);
}

TEST_F(FrontLimits, AKeptAliveConnectionWaitsItsIdleTimeNotTheHeaderTime) {
    start(shortTimes());
    Peer peer(port());
    std::string reply;
    peer.send(roadRequest());
    // "[]\n" is the whole body for an empty road, so finding it means that the reply is complete.
    ASSERT_TRUE(peer.receive(reply, 5s, "[]\n"));
    // Longer than the header time-out: an idle kept-alive connection is not held to it.
    std::this_thread::sleep_for(900ms);
    // Without this the body of the first reply would still be in the string, and receive would
    // return before reading the second.
    reply.clear();
    peer.send(roadRequest());
    ASSERT_TRUE(peer.receive(reply, 5s, "[]\n"));
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    // Now nothing more is sent, and the idle time of 2 s must end the connection after all.
    EXPECT_TRUE(peer.closedWithin(6s));
}

TEST_F(FrontLimits, AtTheCapTheLongestIdleConnectionMakesRoom) {
    auto options = shortTimes();
    // A minute is far longer than the test, so a connection that closes here was closed to make
    // room and not by its idle time.
    options.idleTimeout = 60s;
    options.maxConnections = 3;
    start(options);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 3; ++i) {
        // Each answered once, so that they became idle in this order.
        peers.push_back(std::make_unique<Peer>(port()));
        std::string reply;
        peers.back()->send(roadRequest());
        ASSERT_TRUE(peers.back()->receive(reply, 5s, "[]\n")) << i;
        // The server counts it idle once it has finished sending, which may come after the peer read.
        std::this_thread::sleep_for(200ms);
    }
    // The fourth connection at a cap of three: it must be served, not turned away.
    Peer newcomer(port());
    std::string reply;
    newcomer.send(roadRequest());
    ASSERT_TRUE(newcomer.receive(reply, 5s, "[]\n"));
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;

    EXPECT_TRUE(peers[0]->closedWithin(2s)) << "the longest idle connection is closed";
    // The other two must still answer on their old connections, so making room costs one
    // connection and no more.
    for (int i = 1; i < 3; ++i) {
        reply.clear();
        peers[i]->send(roadRequest());
        EXPECT_TRUE(peers[i]->receive(reply, 5s, "[]\n")) << i;
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << i;
    }
    EXPECT_TRUE(logs.contains("[HTTP] 3 connections open: the one waiting longest for a request was closed"));
}

TEST_F(FrontLimits, APeerThatNeverReadsHoldsUpNoOneAndIsDropped) {
    start(shortTimes());
    road::updateSvgData(roadOf(600));
    Peer greedy(port());
    std::string pipelined;
    // Requests sent back to back without waiting for a reply: 2000 pages add up to far more than
    // the peer's unread connection can take in.
    for (int i = 0; i < 2000; ++i) pipelined += "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    greedy.send(pipelined);
    std::this_thread::sleep_for(300ms); // its replies fill the socket buffers

    // The road writer, the road endpoint and the predictions go on for everyone else.
    auto written = std::async(std::launch::async, [] { road::updateSvgData(roadOf(601)); });
    // A writer held up by the stuck connection would not be ready in time. The same road is
    // expected from the road route below, which shows that the update was published.
    ASSERT_EQ(written.wait_for(5s), std::future_status::ready);
    auto road = httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}});
    EXPECT_EQ(road.status, 200);
    EXPECT_EQ(road.body, road::toJson(roadOf(601)) + "\n");
    auto predictions = httpRequest(port(), "GET", "/api/predict", {{"X-API-Key", key}});
    EXPECT_EQ(predictions.status, 200);
    EXPECT_NE(predictions.body.find("\"nextPredictions\""), std::string::npos) << predictions.body.substr(0, 200);

    // Its replies were not taken within the write time-out: the connection ends, the replies stop.
    std::string got;
    bool open = true;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // Longer than the write time-out of 1 s, and nothing is read meanwhile: reading earlier would
    // let the server make progress and keep the connection alive.
    std::this_thread::sleep_for(1500ms);
    while (open && std::chrono::steady_clock::now() < deadline) open = greedy.receive(got, 200ms);
    EXPECT_FALSE(open);
    // The bound counts page bodies only and leaves the headers out, so all 2000 replies would be
    // above it; staying below shows that the server stopped early.
    EXPECT_LT(got.size(), 2000u * shell::renderTablePage(roadOf(600)).size()) << "not every reply was sent";
}

TEST_F(FrontLimits, HeadAnswersLikeGetWithoutTheBody) {
    start(shortTimes());
    road::updateSvgData(roadOf(3));
    struct Case {
        const char* path;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    const Case cases[] = {
        {"/api/svgdata", {{"X-API-Key", key}, {"Origin", "http://a.test"}}},
        {"/api/svgdata", {}},
        {"/", {}},
        {"/api/predict", {{"X-API-Key", key}}},
        {"/api/users", {}},
    };
    for (const auto& c : cases) {
        auto get = httpRequest(port(), "GET", c.path, c.headers);
        auto head = httpRequest(port(), "HEAD", c.path, c.headers);
        EXPECT_EQ(head.status, get.status) << c.path;
        EXPECT_EQ(head.body, "") << c.path;
        // Compares the complete header lists, so a field that only one of the two methods sets is
        // found whichever it is.
        EXPECT_EQ(head.headers.fields(), get.headers.fields()) << c.path;
        // The length is that of the body GET would send, although HEAD sends none.
        EXPECT_EQ(head.headers.value("Content-Length"), std::to_string(get.body.size())) << c.path;
    }

    // Keep-alive framing: the reply that follows a HEAD reply starts right after its header.
    Peer peer(port());
    // "Connection: close" on the second request makes the server end the connection after it, so
    // receive returns false once both replies are in.
    peer.send(roadRequest("HEAD") + roadRequest("GET", "Connection: close\r\n"));
    std::string both;
    EXPECT_FALSE(peer.receive(both, 5s));
    // Steps over the first blank line, 4 bytes long. Had the HEAD reply carried a body, it would
    // stand here in place of the next status line.
    auto second = both.find("\r\n\r\n") + 4;
    EXPECT_TRUE(both.substr(second).starts_with("HTTP/1.1 200 OK\r\n")) << both;
    EXPECT_TRUE(both.ends_with(road::toJson(roadOf(3)) + "\n")) << both;
}

TEST_F(FrontLimits, RunningOutOfDescriptorsIsLoggedAndSurvived) {
    auto options = shortTimes();
    options.maxConnections = 10'000; // so that the descriptor limit, not the cap, is met first
#ifdef ORVANE_ADDRESS_SANITIZER
    // The sanitizers' runtime opens a pipe to check the type behind a pointer; without descriptors it
    // takes every such check for a fault of ours. The normal build runs this test.
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
    start(options);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Counts the descriptors open now, so that the new limit leaves about 40 free however many the
    // process already holds.
    auto openNow = static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                     std::filesystem::directory_iterator()));
    rlimit low = saved;
    // Only the soft limit goes down; the hard one stays, so the process may raise it again without
    // special rights.
    low.rlim_cur = openNow + 40;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    {
        // Peers and the server's ends of their connections share this process's descriptors, so
        // the server runs short while the peers still connect.
        std::vector<std::unique_ptr<Peer>> crowd;
        // A connection takes two descriptors, one at either end, so 40 free ones last for about 20
        // peers. The loop ends early once a peer gets no socket, and 60 rounds are more than
        // enough to reach that point.
        for (int i = 0; i < 60; ++i) {
            auto peer = std::make_unique<Peer>(port());
            if (!peer->connected()) break;
            crowd.push_back(std::move(peer));
        }
        // Gives the server time to meet the failed accept while the crowd still holds the
        // descriptors.
        std::this_thread::sleep_for(500ms);
        EXPECT_GE(crowd.size(), 20u);
        // Restored while the crowd is still connected. The limit holds for the whole process and
        // would otherwise break the request below and later tests.
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
    EXPECT_TRUE(logs.contains("[HTTP] cannot accept a connection: Too many open files"));
    EXPECT_EQ(httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}}).status, 200);
}

TEST_F(FrontLimits, ABodyFramedOtherwiseThanByOneChunkedIsRefusedAndTheConnectionClosed) {
    start(shortTimes());
    struct Case {
        const char* name;
        std::string sent;
    };
    // What follows each header would be read as a second request if the connection stayed open.
    const std::string smuggled = "GET /api/svgdata HTTP/1.1\r\nHost: x\r\nX-API-Key: " + key + "\r\n\r\n";
    // In the second case the length covers exactly the request that follows, so a server going by
    // the length would swallow it as a body, while one that ignored the body would answer it. Both
    // readings are ruled out by one 400 and a close.
    const Case cases[] = {
        {"chunked, then identity",
         "POST /api/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n" + smuggled},
        {"an unknown coding beside a length",
         "POST /api/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\nContent-Length: " +
             std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled},
        {"chunked twice beside a length",
         "POST /api/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, chunked\r\nContent-Length: 5\r\n\r\n"
         "0\r\n\r\n" + smuggled},
        {"chunked beside a length",
         "POST /api/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n"
         "0\r\n\r\n" + smuggled},
        {"chunked in two fields",
         "POST /api/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
         "0\r\n\r\n" + smuggled},
        {"a coding before chunked",
         "POST /api/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled},
    };
    for (const auto& c : cases) {
        Peer peer(port());
        peer.send(c.sent);
        std::string reply;
        EXPECT_FALSE(peer.receive(reply, 5s)) << c.name << ": the connection closes";
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 Bad Request\r\n")) << c.name << ": " << reply;
        // The search starts at 1 to pass over the first reply's own status line; another one would
        // mean that the bytes behind the header were answered as a request.
        EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos) << c.name << ": one reply only: " << reply;
    }
}

TEST_F(FrontLimits, OnlyGetAndHeadReachTheLivePage) {
    start(shortTimes());
    for (const char* method : {"GET", "HEAD"}) EXPECT_EQ(httpRequest(port(), method, "/favicon.ico").status, 200);
    // Method names are case-sensitive in HTTP, so "get" is refused like an unknown one.
    for (const char* method : {"TRACE", "FOO", "get", "POST", "DELETE"}) {
        auto reply = httpRequest(port(), method, "/anything");
        EXPECT_EQ(reply.status, 405) << method;
        EXPECT_EQ(reply.headers.value("Allow"), "GET, HEAD") << method;
        EXPECT_EQ(reply.body, "Method not allowed\n") << method;
    }
}

TEST_F(FrontLimits, ATooLargeBodyGetsItsRefusalWhileTheClientStillSends) {
    start(shortTimes());
    Peer peer(port());
    const std::size_t size = 1024 * 1024;
    peer.send("POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
    // The client goes on sending its megabyte (as far as the server reads it), then reads.
    std::string chunk(16 * 1024, 'x');
    std::size_t sent = 0;
    // Peer::send would fail the test on a short write, but here the server may close while the
    // client is still sending, so the loop just stops. Sent in full, the megabyte goes out as 64
    // pieces of 16 KiB.
    while (sent < size) {
        ssize_t n = ::send(peer.fd(), chunk.data(), std::min(chunk.size(), size - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    // The refusal has to reach a client that was still sending. A server that closes with unread
    // bytes waiting may cause a TCP reset, which can cost the client the reply.
    peer.receive(reply, 5s, "\r\n\r\n");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 413 ")) << "sent " << sent << ", got: " << reply;
    EXPECT_TRUE(peer.closedWithin(5s));
}

TEST_F(FrontLimits, AnAllocationFailureWhileAdmittingLeavesTheListenerAnswering) {
    auto options = shortTimes();
    // Shared, because the hook goes into the server with the options while the counter must stay
    // one and the same.
    auto failures = std::make_shared<std::atomic<int>>(3);
    options.admitting = [failures] {
        // fetch_sub returns the value before the subtraction: 3, 2 and 1 throw, then 0 and
        // everything below pass, so exactly the first three admissions fail.
        if (failures->fetch_sub(1) > 0) throw std::bad_alloc();
    };
    start(options);
    // Status 0 stands for a request that got no HTTP reply. The three requests use up the three
    // failures, so the next one must succeed.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}}).status, 0);
    auto reply = httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "[]\n");
    EXPECT_TRUE(logs.contains("[HTTP] cannot admit a connection: std::bad_alloc"));
}

// Many short connections at a small cap: evictions race connections that end by themselves. Run under
// the sanitizers too, where a connection touched after its end shows.
TEST_F(FrontLimits, EvictionsRacingConnectionsThatEndAreSafe) {
    auto options = shortTimes();
    // Eight threads compete for four places, so connections have to be evicted while others are
    // just ending.
    options.maxConnections = 4;
    options.headerTimeout = 200ms;
    start(options);
    std::atomic<int> answered{0};
    std::vector<std::thread> crowd;
    for (int t = 0; t < 8; ++t)
        crowd.emplace_back([this, t, &answered] {
            // The sum t + i shifts the pattern from thread to thread, so the three kinds of peer
            // overlap in time. In 60 rounds a thread has 20 of each kind.
            for (int i = 0; i < 60; ++i) {
                Peer peer(port());
                if (!peer.connected()) continue;
                if ((t + i) % 3 == 0) continue; // connects and leaves at once
                if ((t + i) % 3 == 1) {
                    peer.send("GET /api/svgdata HTTP/1.1\r\nHost"); // leaves half a header
                    std::this_thread::sleep_for(2ms);
                    continue;
                }
                peer.send(roadRequest("GET", "Connection: close\r\n"));
                std::string reply;
                // The result is not checked, as a request may lose its connection to an eviction;
                // only complete replies that start with 200 are counted.
                peer.receive(reply, 2s, "[]\n");
                if (reply.starts_with("HTTP/1.1 200 OK\r\n")) ++answered;
            }
        });
    for (auto& t : crowd) t.join();
    // How many get through depends on timing, so one is enough. The single request afterwards must
    // succeed, because the crowd is gone by then.
    EXPECT_GT(answered, 0);
    auto reply = httpRequest(port(), "GET", "/api/svgdata", {{"X-API-Key", key}});
    EXPECT_EQ(reply.status, 200);
}
