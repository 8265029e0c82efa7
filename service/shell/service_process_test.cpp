// The real orvane program, started the way a user starts it, in a sandbox folder of its own.

#include "shell/service_sandbox.hpp"
#include "shell/test_client.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvane::test::httpRequest;

using namespace orvane::test;


// Each test runs the real service as a child process and observes it from outside: its log, exit
// status, lock file, HTTP answers and the fake client beside it. The usual course is to start,
// wait for the listening line, act, send SIGTERM and wait for the exit. That last wait matters,
// because the port is fixed at 8081 and the next test needs it free; for the same reason these
// tests cannot run side by side. The ServiceProcess tests cover the lock, settings, logging and
// descriptors, and the ClientSupervision tests cover how the lives of service and client are tied
// together.
TEST(ServiceProcess, ServesTakesTheLockAndStopsCleanlyOnSigterm) {
    Sandbox box;
    pid_t pid = box.start();
    ASSERT_TRUE(box.waitForLog(listening)) << box.log();
    // The lock holds the bare pid with no line end, which is the form the next instance reads.
    EXPECT_EQ(readFile(box.lockFile()), std::to_string(pid));

    auto refused = httpRequest(8081, "GET", "/api/svgdata");
    // The same path without and with the key shows that the refusal depends on the key alone. With
    // no table read yet, the answer is an empty list and not an error.
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, "Unauthorized\n");
    auto road = httpRequest(8081, "GET", "/api/svgdata", {{"X-API-Key", key}});
    EXPECT_EQ(road.status, 200);
    EXPECT_EQ(road.body, "[]\n");
    // The preflight carries no key and still gets 204, because the cross-origin layer wraps the
    // whole router and answers before a handler can ask for one.
    auto preflight = httpRequest(8081, "OPTIONS", "/api/svgdata",
                                 {{"Origin", "http://x.test"}, {"Access-Control-Request-Method", "GET"}});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.headers.value("Access-Control-Allow-Methods"), "GET");

    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0);
    EXPECT_FALSE(fs::exists(box.lockFile()));
    std::string log = box.log();
    EXPECT_NE(log.find("[SHUTDOWN] orvane.exe 종료 신호를 받았습니다. tivra.exe도 함께 종료합니다."), std::string::npos);
    // The client's watcher may see its end and exit first, before the shutdown task's last line.
    EXPECT_EQ(log.find(key), std::string::npos) << "the API key must never be logged";
}

// Both services share one sandbox and so one lock file, which is how the second finds the first.
// The second may also have to wait for the port; after ending an earlier instance it retries for
// about 3 s.
TEST(ServiceProcess, SecondInstanceEndsTheFirst) {
    Sandbox box;
    pid_t first = box.start("first.log");
    ASSERT_TRUE(box.waitForLog(listening, "first.log")) << box.log("first.log");
    pid_t second = box.start("second.log");
    // Only the end itself is required, not its status, since the first service can leave in two
    // ways; -1 stands for a wait that ran out.
    EXPECT_NE(box.waitExit(first), -1) << "the first service is still running";
    ASSERT_TRUE(box.waitForLog(listening, "second.log")) << box.log("second.log");
    // Either the second service ended the first through the lock file, or the first saw its client
    // ended by the second and left by itself first.
    bool endedThroughLock = box.log("second.log").find("기존에 실행 중인 프로세스(PID: " + std::to_string(first) +
                                                       ")를 종료합니다.") != std::string::npos;
    bool leftWithItsClient = box.log("first.log").find("자식 프로세스 'tivra.exe'가 종료되었습니다") != std::string::npos;
    EXPECT_TRUE(endedThroughLock || leftWithItsClient) << box.log("first.log") << box.log("second.log");
    // The first service removes its lock as it ends, and that must not take away the lock that the
    // second has written.
    EXPECT_EQ(readFile(box.lockFile()), std::to_string(second));
    ::kill(second, SIGTERM);
    EXPECT_EQ(box.waitExit(second), 0);
}

// Each case leaves something at the lock path before the start. Whatever it is, the service must
// come up, end no other program and finish with a regular lock file holding its own pid.
TEST(ServiceProcess, LockFileEdgeCases) {
    struct Case {
        const char* name;
        std::function<void(Sandbox&)> prepare;
        const char* expectedLine; // empty: no line about the old lock
    };
    const Case cases[] = {
        {"pid followed by a line end", [](Sandbox& b) { writeFile(b.lockFile(), "999999\n"); }, ""},
        {"not a number", [](Sandbox& b) { writeFile(b.lockFile(), "12 34"); },
         "PID 변환에 실패했습니다: strconv.Atoi: parsing \"12 34\": invalid syntax"},
        {"a FIFO", [](Sandbox& b) { ::mkfifo(b.lockFile().c_str(), 0600); },
         "락 파일을 읽는 데 실패했습니다: "},
        {"a link to an endless device", [](Sandbox& b) { fs::create_symlink("/dev/zero", b.lockFile()); },
         "락 파일을 읽는 데 실패했습니다: open "},
        {"pid of no running process", [](Sandbox& b) { writeFile(b.lockFile(), "999999"); }, ""},
        {"pid of another program", [](Sandbox& b) { writeFile(b.lockFile(), std::to_string(::getpid())); }, ""},
        {"symbolic link planted at the path",
         [](Sandbox& b) {
             // The link leads to a file with known content, so that a write or truncation through
             // the link would show afterwards.
             writeFile(b.dir / "victim", "keep me");
             fs::create_symlink(b.dir / "victim", b.lockFile());
         },
         "락 파일을 읽는 데 실패했습니다: open "},
        // Another program that happens to be called orvane is not the earlier service.
        {"pid of another program named orvane",
         [](Sandbox& b) {
             fs::create_directories(b.dir / "other");
             // A copy of sleep under the service's name has the right program name but another
             // path, so a check by name alone would end it.
             fs::copy_file("/bin/sleep", b.dir / "other" / "orvane");
             std::string program = (b.dir / "other" / "orvane").string();
             const pid_t other = spawnProgram({program, "30"}, nullptr);
             ASSERT_GT(other, 0);
             // Listed with the sandbox's processes, so that the loop over box.pids below checks
             // that it still runs.
             b.pids.push_back(other);
             writeFile(b.lockFile(), std::to_string(other));
         },
         ""},
    };
    for (const auto& c : cases) {
        Sandbox box;
        c.prepare(box);
        pid_t pid = box.start();
        ASSERT_TRUE(box.waitForLog(listening)) << c.name << "\n" << box.log();
        std::string log = box.log();
        if (*c.expectedLine) {
            EXPECT_NE(log.find(c.expectedLine), std::string::npos) << c.name << "\n" << log;
        }
        // Two different texts cannot begin at the same position, so the results are equal only
        // when both are npos: the log has neither a line about ending a process nor a shutdown
        // line.
        EXPECT_EQ(log.find("를 종료합니다.\n"), log.find("[SHUTDOWN]")) << c.name << ": nothing is ended";
        for (pid_t other : box.pids) {
            // The list also holds the service itself, which is running for a reason of its own and
            // is not a bystander.
            if (other == pid) continue;
            EXPECT_TRUE(running(other)) << c.name << ": another program was ended";
        }
        // The link itself must have been replaced. Reading the lock alone would not show this,
        // because reading follows links.
        EXPECT_FALSE(fs::is_symlink(box.lockFile())) << c.name;
        EXPECT_EQ(readFile(box.lockFile()), std::to_string(pid)) << c.name;
        if (fs::exists(box.dir / "victim")) {
            EXPECT_EQ(readFile(box.dir / "victim"), "keep me");
        }
        ::kill(pid, SIGTERM);
        EXPECT_EQ(box.waitExit(pid), 0) << c.name;
    }
}

// The first service keeps the port while the second tries to start. The second has ended no
// earlier instance, so it does not retry and gives up after its first failed listen.
TEST(ServiceProcess, PortAlreadyTakenEndsWithStatusOneAndStartsNoClient) {
    Sandbox holder;
    pid_t first = holder.start();
    ASSERT_TRUE(holder.waitForLog(listening));
    // A second service in another sandbox has another lock file, so it does not end the first one.
    Sandbox box;
    pid_t second = box.start();
    EXPECT_EQ(box.waitExit(second), 1);
    EXPECT_NE(box.log().find("리스닝 실패 (포트: 8081): listen tcp :8081: bind: "), std::string::npos) << box.log();
    EXPECT_FALSE(fs::exists(box.lockFile()));
    // The client is started only after a successful listen, so neither the log line of an attempt
    // nor the file that the fake client writes may appear.
    EXPECT_EQ(box.log().find("실행 시도 (포트: 8081"), std::string::npos) << box.log();
    EXPECT_FALSE(fs::exists(box.dir / "tmp" / "client-args.txt")) << "a client was started";
    ::kill(first, SIGTERM);
    EXPECT_EQ(holder.waitExit(first), 0);
}

TEST(ServiceProcess, UnreadableSettingsStopTheServiceWithTheirFileNamedAndStayUntouched) {
    // Without secrets in the file the service would write it back, which recursed once per level.
    const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The first content fails in the parser. The second is well-formed but nests 100001 levels,
    // the object and its arrays, and must be refused by the depth limit of 64 rather than exhaust
    // the stack.
    const std::pair<std::string, std::string> cases[] = {
        {"{ not json", "is not valid JSON"},
        {deep, "nests deeper than 64 levels"},
    };
    for (const auto& [content, message] : cases) {
        Sandbox box;
        writeFile(box.dir / "settings.json", content);
        pid_t pid = box.start();
        EXPECT_EQ(box.waitExit(pid), 1) << message;
        // The comparison is byte for byte: a file the service could not understand must not be
        // replaced by one with fresh secrets.
        EXPECT_EQ(readFile(box.dir / "settings.json"), content);
        EXPECT_NE(box.log().find("설정을 읽을 수 없습니다: settings file " + (box.dir / "settings.json").string() + " " +
                                 message),
                  std::string::npos)
            << box.log();
    }
}

TEST(ServiceProcess, HangupEndsTheServiceAsTerminateDoes) {
    Sandbox box;
    pid_t pid = box.start();
    ASSERT_TRUE(box.waitForLog(listening)) << box.log();
    // The listening line comes before the client's start, so this second wait is needed before the
    // client's pid can be read from the log.
    ASSERT_TRUE(box.waitForLog("가 성공적으로 시작되었습니다 (PID: ")) << box.log();
    int clientPid = clientPidFrom(box.log());
    ::kill(pid, SIGHUP);
    EXPECT_EQ(box.waitExit(pid), 0) << box.log();
    EXPECT_NE(box.log().find("[SHUTDOWN] orvane.exe 종료 신호를 받았습니다. tivra.exe도 함께 종료합니다."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(box.lockFile()));
    EXPECT_FALSE(running(clientPid)) << "the client outlived the service";
}

// With Ctrl-C in a terminal, a log reader such as tee ends with the service; the service must still
// end cleanly, not be killed by its next log line.
TEST(ServiceProcess, ALogReaderThatGoesAwayDoesNotEndTheService) {
    Sandbox box;
    // The service's standard error is a pipe whose reader has already gone.
    box.launcher = {"/bin/bash", "-c", R"(exec "$0" 2> >(exit 0))"};
    // The exec in the launcher replaces the shell with the service, so this pid is the service's
    // own and the signal below reaches it directly.
    pid_t pid = box.start();
    // No log can be read here, so the file written by the fake client is the sign that the service
    // got through its start.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (box.clientArgs().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(box.clientArgs().empty()) << "the service did not live to start its client";
    ASSERT_TRUE(fs::exists(box.lockFile()));
    ::kill(pid, SIGTERM);
    // A status of 0 also rules out an end by SIGPIPE, which would come back as a negative number.
    EXPECT_EQ(box.waitExit(pid), 0);
    EXPECT_FALSE(fs::exists(box.lockFile()));
}

namespace {

// Standard error as a pipe that the test holds: filled up before the service starts, so that its
// log writer is stalled from its first line on.
struct StalledStderr {
    explicit StalledStderr(const fs::path& dir) {
        fifo = dir / "stderr.fifo";
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The read end has to be opened first: a non-blocking open for writing fails on a FIFO
        // that nobody reads. O_NONBLOCK here keeps this open from waiting for a writer.
        readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        int fill = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // A write of 4096 bytes to a Linux pipe is atomic, so each one goes in whole or fails.
        // With the default capacity of 64 KiB, 16 writes fill the pipe and the next returns -1,
        // which ends the loop.
        std::string filler(4096, '.');
        while (::write(fill, filler.data(), filler.size()) > 0) {
        }
        ::close(fill);
    }
    // The read end stays open for the object's whole life; without a reader the service's writes
    // would fail at once instead of stalling.
    ~StalledStderr() { ::close(readEnd); }
    // Reads (slowly: 4 KiB every 50 ms) until every writer has gone; what was read after the filler.
    std::string readSlowlyToTheEnd() {
        std::string text;
        char buf[4096];
        ::fcntl(readEnd, F_SETFL, 0);
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            // The descriptor is blocking by now, so a read waits for data and returns 0 only when
            // the last writer has closed its end. That is how the end of the log is recognised.
            ssize_t n = ::read(readEnd, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
            // The pause limits the reader to about 80 KiB per second, so the 64 KiB of filler
            // alone keeps the service's log waiting for most of a second.
            std::this_thread::sleep_for(50ms);
        }
        // Cuts the filler off the front. When nothing but dots was read, the search gives npos,
        // and the minimum turns that into an empty result where substr would throw.
        return text.substr(std::min(text.size(), text.find_first_not_of('.')));
    }
    fs::path fifo;
    int readEnd = -1;
};

// Polls over HTTP because the tests that use it have a stalled log and cannot wait for the
// listening line. A refused connection counts as not ready yet and is tried again.
bool answersOn8081Within(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (httpRequest(8081, "GET", "/api/svgdata", {{"X-API-Key", key}}).status == 200) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Tries to bind the port on every local address. SO_REUSEADDR lets the bind succeed while old
// connections are still in TIME_WAIT, but on Linux not while a socket is listening, so only a live
// server makes the port count as taken.
bool portFree(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

} // namespace

TEST(ServiceProcess, AStandardErrorNobodyReadsHoldsUpNoRequestNorTheEnd) {
    Sandbox box;
    StalledStderr stderrPipe(box.dir);
    // The log name is that of the FIFO made above, so the service's standard error goes into the
    // full pipe.
    pid_t pid = box.start("stderr.fifo");
    ASSERT_TRUE(answersOn8081Within(10s));
    // The paths cover two lanes, reads for the first two and passwords for the login. Any real
    // answer will do, even one refusing the method; 0 would mean no reply and 503 a full queue.
    for (const char* path : {"/api/predict", "/api/stats", "/api/login"}) {
        auto reply = httpRequest(8081, "GET", path, {{"X-API-Key", key}});
        EXPECT_NE(reply.status, 0) << path;
        EXPECT_NE(reply.status, 503) << path;
    }
    ::kill(pid, SIGTERM);
    // Nobody ever drains the pipe in this test, so the end must not wait for the log to be written
    // out.
    EXPECT_EQ(box.waitExit(pid, 2s), 0) << "ended within 2 s";
    EXPECT_TRUE(portFree(8081));
    EXPECT_FALSE(fs::exists(box.lockFile()));
}

TEST(ServiceProcess, TheShutdownLineReachesASlowReader) {
    Sandbox box;
    StalledStderr stderrPipe(box.dir);
    pid_t pid = box.start("stderr.fifo");
    ASSERT_TRUE(answersOn8081Within(10s));
    ::kill(pid, SIGTERM);
    // The pipe is emptied before the wait for the exit, since the last lines can get through only
    // while someone reads. The call returns when the service has closed its end.
    std::string text = stderrPipe.readSlowlyToTheEnd();
    EXPECT_EQ(box.waitExit(pid, 5s), 0);
    EXPECT_NE(text.find(listening), std::string::npos) << text;
    EXPECT_NE(text.find("[SHUTDOWN] orvane.exe 종료 신호를 받았습니다. tivra.exe도 함께 종료합니다.\n"), std::string::npos) << text;
}

// A service whose descriptors are all taken by connections still removes its lock when it ends.
TEST(ServiceProcess, TheLockIsRemovedWhenDescriptorsAreUsedUp) {
    // Removing the lock and ending in order must work at a moment when the service can open no
    // further descriptor.
    Sandbox box;
    // Both limits, so that the service cannot raise its own.
    box.launcher = {"/usr/bin/prlimit", "--nofile=48:48", "--"};
    pid_t pid = box.start();
    ASSERT_TRUE(box.waitForLog(listening)) << box.log();
    std::vector<int> held;
    // 80 attempts exceed the limit of 48. A connection counts as made once the kernel has queued
    // it, so connect can succeed even for those the service never accepts.
    for (int i = 0; i < 80; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(8081);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) held.push_back(fd);
        else ::close(fd);
    }
    // Every descriptor the service may open is taken once it has accepted what it could.
    std::this_thread::sleep_for(500ms);
    // Counted before the signal, because the folder under /proc disappears with the process. The
    // number serves only the failure message.
    std::string fds = std::to_string(std::distance(fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"),
                                                   fs::directory_iterator{}));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0) << box.log();
    EXPECT_FALSE(fs::exists(box.lockFile())) << "descriptors in use at the end: " << fds;
    // Closed only after the service has ended; doing it earlier would give descriptors back during
    // the shutdown.
    for (int fd : held) ::close(fd);
}

// The file has neither secret, so the service must create both and write the file back without
// losing members it does not know, such as "custom".
TEST(ServiceProcess, MissingSecretsAreGeneratedAndOtherMembersKept) {
    Sandbox box;
    writeFile(box.dir / "settings.json", R"({"startUrl":"http://127.0.0.1:1/","custom":[1,2]})");
    pid_t pid = box.start();
    ASSERT_TRUE(box.waitForLog(listening)) << box.log();
    auto text = readFile(box.dir / "settings.json");
    // The space after the colon is not in the input. Finding it shows that the file really was
    // rewritten, with the member still in it.
    EXPECT_NE(text.find(R"("custom": [)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("startUrl": "http://127.0.0.1:1/")"), std::string::npos) << text;
    auto perms = fs::status(box.dir / "settings.json").permissions();
    // The file now holds secrets, so group and others may have no permission bit at all.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    std::string log = box.log();
    auto json = nlohmann::json::parse(text);
    // Both lengths are above the minimum of 16 that a configured key must meet. A member that was
    // not generated reads as an empty text and fails the length check.
    for (auto [member, length] : {std::pair{"apiKey", 25u}, std::pair{"tokenSigningKey", 26u}}) {
        std::string value = json.value(member, "");
        EXPECT_EQ(value.size(), length) << member;
        EXPECT_EQ(log.find(value), std::string::npos) << "a secret reached the log";
    }
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0);
}

namespace {

// The part shared by every line about the client's end; the test appends the cause and the rest of
// the sentence.
constexpr const char* clientEnded = "자식 프로세스 'tivra.exe'가 종료되었습니다 (Exit error: ";

} // namespace

TEST(ClientSupervision, StartsTheClientBesideItselfWithExactlyTwoArguments) {
    Sandbox box;
    pid_t pid = box.start();
    ASSERT_TRUE(box.waitForLog("가 성공적으로 시작되었습니다 (PID: ")) << box.log();
    ASSERT_TRUE(box.waitForLog(listening));
    // The start line in the log can come before the fake client has written its arguments, so it
    // is given a moment.
    std::this_thread::sleep_for(200ms);
    // The comparison covers the whole file, so a third argument would fail it. The client's
    // program lies in bin, but it runs in the service's working folder.
    EXPECT_EQ(box.clientArgs(), "--port=8081\n--parent-pid=" + std::to_string(pid) + "\ncwd=" +
                                    (box.dir / "work").string() + "\n");
    std::string client = (box.dir / "bin" / "tivra").string();
    EXPECT_NE(box.log().find("'" + client + "' 실행 시도 (포트: 8081, 부모 PID: " + std::to_string(pid) + ")..."),
              std::string::npos)
        << box.log();

    int clientPid = clientPidFrom(box.log());
    ASSERT_GT(clientPid, 0);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0);
    EXPECT_FALSE(fs::exists(box.lockFile()));
    // The service must have ended its client before it exits itself, as nothing is waited for
    // between the two checks.
    EXPECT_FALSE(running(clientPid)) << "the client outlived the service";
    EXPECT_NE(box.log().find("[SHUTDOWN] tivra.exe (PID: " + std::to_string(clientPid) + ") 종료 시도..."),
              std::string::npos);
}

// However the client ends, with 0, with an error or by a signal, the service follows with status
// 0. Only the cause in the log differs: FAKE_CLIENT_EXIT=3 must show as "exit status 3".
TEST(ClientSupervision, TheClientsEndEndsTheService) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        bool killClient;
        std::string shown;
    };
    const Case cases[] = {
        {"normal exit", {"FAKE_CLIENT_EXIT=0", "FAKE_CLIENT_AFTER_MS=500"}, false, "<nil>"},
        {"exit with a status", {"FAKE_CLIENT_EXIT=3", "FAKE_CLIENT_AFTER_MS=500"}, false, "exit status 3"},
        {"forced end", {}, true, "signal: killed"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        pid_t pid = box.start("orvane.log", c.env);
        ASSERT_TRUE(box.waitForLog(listening)) << c.name << "\n" << box.log();
        if (c.killClient) {
            // The client's pid is known only from this line, which comes after the listening line.
            ASSERT_TRUE(box.waitForLog("가 성공적으로 시작되었습니다"));
            int clientPid = clientPidFrom(box.log());
            ASSERT_GT(clientPid, 0);
            ::kill(clientPid, SIGKILL);
        }
        EXPECT_EQ(box.waitExit(pid), 0) << c.name;
        EXPECT_NE(box.log().find(std::string(clientEnded) + c.shown +
                                 "). 부모 프로세스 'orvane.exe'도 종료합니다."),
                  std::string::npos)
            << c.name << "\n" << box.log();
        EXPECT_FALSE(fs::exists(box.lockFile())) << c.name;
    }
}

// Listening comes before the client's start, so this service already holds the port and the lock
// when the start fails, and it must still remove the lock on its way out.
TEST(ClientSupervision, AMissingClientEndsTheServiceWithStatusOne) {
    Sandbox box;
    fs::remove(box.dir / "bin" / "tivra");
    pid_t pid = box.start();
    EXPECT_EQ(box.waitExit(pid), 1);
    std::string client = (box.dir / "bin" / "tivra").string();
    EXPECT_NE(box.log().find("'" + client + "' 실행 실패: fork/exec " + client), std::string::npos) << box.log();
    EXPECT_NE(box.log().find(". 프로그램을 종료합니다."), std::string::npos);
    EXPECT_FALSE(fs::exists(box.lockFile()));
}

TEST(ClientSupervision, ASecondServiceEndsTheFirstAndItsClient) {
    Sandbox box;
    pid_t first = box.start("first.log");
    // Waits for the client's start and not just for listening: a second service started earlier
    // might find no client to end, and the pid below could not be read.
    ASSERT_TRUE(box.waitForLog("가 성공적으로 시작되었습니다", "first.log"));
    int firstClient = clientPidFrom(box.log("first.log"));
    ASSERT_GT(firstClient, 0);
    pid_t second = box.start("second.log");
    ASSERT_TRUE(box.waitForLog(listening, "second.log")) << box.log("second.log");
    EXPECT_NE(box.waitExit(first), -1);
    EXPECT_FALSE(running(firstClient)) << "the first client is still running";
    // This line in the second log shows that the second service ended the client itself, beyond
    // the client merely being gone.
    EXPECT_NE(box.log("second.log").find("프로세스 'tivra.exe' 및 관련 자식 프로세스를 성공적으로 종료했습니다."),
              std::string::npos);
    EXPECT_EQ(readFile(box.lockFile()), std::to_string(second));
    ::kill(second, SIGTERM);
    EXPECT_EQ(box.waitExit(second), 0);
}
