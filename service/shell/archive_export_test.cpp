#include "shell/front_key.hpp"
#include "shell/http_server.hpp"
#include "shell/routes.hpp"
#include "shell/test_client.hpp"

#include "archive/archive.hpp"
#include "archive/schema.hpp"
#include "archive/store.hpp"
#include "base/config.hpp"
#include "base/json_read.hpp"
#include "base/log.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

using namespace orvane;
using test::httpRequest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using front_testing::key;
constexpr int shoes = 300, turnsPerShoe = 60;
constexpr auto writeTimeout = 1000ms;

// A peer that asks for the export and then reads only when told to.
class SlowPeer {
public:
    // `smallWindow`: the peer's receive buffer holds little, so that a peer that stops reading
    // stops the server's writes soon.
    SlowPeer(std::uint16_t port, const std::string& request, bool smallWindow) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        if (smallWindow) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::send(fd_, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size());
    }
    ~SlowPeer() { ::close(fd_); }
    bool connected() const { return connected_; }
    // Reads up to n bytes; 0 at the end.
    std::size_t read(std::string& into, std::size_t n) {
        std::string buffer(n, '\0');
        const auto got = ::recv(fd_, buffer.data(), n, 0);
        if (got <= 0) return 0;
        into.append(buffer.data(), static_cast<std::size_t>(got));
        return static_cast<std::size_t>(got);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

std::string exportRequest(const char* method = "GET") {
    return std::string(method) + " /api/export HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nX-API-Key: " + key +
           "\r\n\r\n";
}

class ArchiveExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        file_ = fs::path(std::getenv("TMPDIR")) / "archive-export" / "orvane.db";
        fs::remove_all(file_.parent_path());
        auto db = archive::openArchiveFile(file_, std::chrono::system_clock::now());
        ASSERT_TRUE(db);
        auto writer = archive::ShoeWriter::prepare(*db);
        ASSERT_TRUE(writer && db->exec("BEGIN"));
        for (int s = 0; s < shoes; ++s) {
            std::string hands;
            for (int h = 0; h < turnsPerShoe + 10; ++h)
                hands += (h * 7 + s) % 3 ? 'B' : 'P';
            auto shoe = writer->insertShoe(hands, "http://t/table/" + std::to_string(s), {});
            ASSERT_TRUE(shoe);
            for (int t = 11; t <= turnsPerShoe + 10; ++t) {
                archive::ScoredTurn turn{t, hands[static_cast<std::size_t>(t - 1)] == 'P' ? "Player" : "Banker", {}};
                for (int k = 0; k < 6; ++k)
                    turn.predictions.push_back({"strategy " + std::to_string(k), 0.1 * k, k > 2 ? "Player" : "Banker",
                                                (k > 2) == (turn.actual == "Player")});
                ASSERT_TRUE(writer->addTurn(*shoe, turn));
            }
        }
        ASSERT_TRUE(db->exec("COMMIT"));
    }

    void SetUp() override {
        setConfig(ServiceConfig{key, "s", "", "", ""});
        ASSERT_TRUE(archive::openArchive(file_));
        shell::ServerOptions options;
        options.writeTimeout = writeTimeout;
        auto started = shell::startServer("127.0.0.1", 0, shell::buildRouteTable(), options);
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
    }
    void TearDown() override {
        server->stop();
        archive::closeArchive();
    }

    static fs::path file_;
    std::unique_ptr<shell::Server> server;
    log::Capture logs;
};

fs::path ArchiveExport::file_;

} // namespace

// The write limit is on progress: a peer that takes the reply slowly but steadily gets all of it,
// however much longer than the limit that takes.
TEST_F(ArchiveExport, ASlowButSteadyPeerGetsTheWholeExportInChunks) {
    const auto whole = httpRequest(server->port(), "GET", "/api/export", {{"X-API-Key", key}});
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.headers.value("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(whole.headers.has("Content-Length"));
    const std::size_t lines = static_cast<std::size_t>(std::ranges::count(whole.body, '\n'));
    EXPECT_EQ(lines, 1u + shoes * turnsPerShoe * 7u);

    SlowPeer peer(server->port(), exportRequest(), false);
    ASSERT_TRUE(peer.connected());
    std::string got;
    const auto started = std::chrono::steady_clock::now();
    // About 2 MB/s: the kernel reports room in the send buffer in steps of a third of it, so a much
    // slower peer would show its progress in steps longer than this test's short limit.
    while (peer.read(got, 32 * 1024) > 0)
        std::this_thread::sleep_until(started + std::chrono::microseconds(got.size() / 2));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GT(took, 2 * writeTimeout) << "the peer was slow enough to outlast the limit several times";
    ASSERT_TRUE(got.ends_with("\r\n0\r\n\r\n")) << "the reply ran to its end: " << got.size() << " of about "
                                                << whole.body.size() << " in " << took.count() / 1000000 << " ms";
    EXPECT_GT(got.size(), whole.body.size());
}

// Two exports at once at most; a third is told when to come back, HEAD builds none, and the lifetime
// figures answer meanwhile. A peer that stops taking bytes is cut after the limit, which frees its place.
TEST_F(ArchiveExport, TwoAtOnceAndAStalledPeerIsCutAfterTheLimit) {
    auto head = httpRequest(server->port(), "HEAD", "/api/export", {{"X-API-Key", key}});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");

    SlowPeer first(server->port(), exportRequest(), true), second(server->port(), exportRequest(), true);
    ASSERT_TRUE(first.connected() && second.connected());
    std::string got;
    first.read(got, 1024);
    second.read(got, 1024);

    auto third = httpRequest(server->port(), "GET", "/api/export", {{"X-API-Key", key}});
    EXPECT_EQ(third.status, 503);
    EXPECT_EQ(third.headers.value("Retry-After"), "10");
    EXPECT_EQ(third.body, "Two exports are running; try again later\n");
    auto stats = httpRequest(server->port(), "GET", "/api/stats", {{"X-API-Key", key}});
    EXPECT_EQ(stats.status, 200);

    // Neither peer reads any more: both are cut once the limit passes without progress.
    std::this_thread::sleep_for(writeTimeout * 4);
    auto after = httpRequest(server->port(), "GET", "/api/export?format=json", {{"X-API-Key", key}});
    EXPECT_EQ(after.status, 200);
    EXPECT_TRUE(after.body.starts_with("[{\"shoe\":1,")) << after.body.substr(0, 40);
    EXPECT_TRUE(after.body.ends_with("}]\n"));
}

// Pages of the file damaged while an export is under way: the body stops without its last chunk and
// the connection closes, so the peer can tell it did not get the whole; the archive goes off and
// /api/stats says why.
TEST_F(ArchiveExport, PagesDamagedMidExportCutTheTransferShort) {
    archive::closeArchive();
    const auto copy = file_.parent_path() / "damaged" / "orvane.db";
    fs::remove_all(copy.parent_path());
    fs::create_directories(copy.parent_path());
    fs::copy_file(file_, copy);
    ASSERT_TRUE(archive::openArchive(copy));

    SlowPeer peer(server->port(), exportRequest(), true);
    ASSERT_TRUE(peer.connected());
    std::string got;
    while (got.find("\r\n\r\n") == std::string::npos)
        ASSERT_GT(peer.read(got, 1024), 0u) << got;
    ASSERT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got;
    // The peer has taken a little of the body and the server can be only its buffers ahead: the
    // shoes past the first quarter of the file are still to be read.
    // Written at once: a peer that stops taking bytes for the write limit is cut for that alone.
    const auto size = fs::file_size(copy);
    std::string noise(size - size / 4, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919) % 251);
    {
        std::fstream bytes(copy, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(static_cast<std::streamoff>(size / 4));
        bytes.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    while (peer.read(got, 64 * 1024) > 0) {
    }

    EXPECT_FALSE(got.ends_with("\r\n0\r\n\r\n")) << "no last chunk after " << got.size() << " bytes";
    EXPECT_LT(static_cast<std::size_t>(std::ranges::count(got, '\n')), shoes * turnsPerShoe * 7u);
    const auto logged = logs.lines();
    EXPECT_TRUE(std::ranges::any_of(logged, [&](const std::string& line) {
        return line.starts_with("[ARCHIVE] The archive file " + copy.string() + " is damaged (");
    }));

    auto stats = httpRequest(server->port(), "GET", "/api/stats", {{"X-API-Key", key}});
    ASSERT_EQ(stats.status, 200) << stats.body;
    auto figures = orvane::json::parseWhole(stats.body);
    ASSERT_TRUE(figures) << stats.body;
    EXPECT_EQ((*figures)["archive"]["state"], "off");
    EXPECT_TRUE((*figures)["archive"]["lastError"].get<std::string>().starts_with("the archive file is damaged: "))
        << stats.body;
}
