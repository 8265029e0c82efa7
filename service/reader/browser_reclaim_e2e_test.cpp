// The real orvane killed outright while it reads the demo table: the browser, with the player's table
// window, stays; the next start takes it back, and takes back nothing that is not that browser.

#include "platform/platform.hpp"
#include "reader/e2e_sandbox.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace orvane::reader {
namespace {

using namespace e2e;

const std::string newWindowLine = R"(\[CRAWLER\] 새로운 창 감지: .* \(Target ID: (\w+)\))";

// The browsers' own processes (not their helpers) that run on a profile in the sandbox.
std::set<int> browsersOf(const Sandbox& box) {
    std::set<int> out;
    for (int pid : processesMentioning((box.dir / "tmp" / "orvane-chrome-").string())) {
        const std::string cmdline = commandLineOf(pid);
        if (cmdline.find("--remote-debugging-port=") != std::string::npos &&
            cmdline.find("--type=") == std::string::npos && platform::processRunning(pid))
            out.insert(pid);
    }
    return out;
}

std::vector<fs::path> profilesOf(const Sandbox& box) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(box.dir / "tmp"))
        if (entry.path().filename().string().starts_with("orvane-chrome-")) out.push_back(entry.path());
    return out;
}

cdp::BrowserRecord recordIn(const fs::path& profile) {
    auto record = cdp::parseRecord(readFile(profile / cdp::browserRecordName));
    if (!record) throw std::runtime_error(profile.string() + ": " + record.error().message);
    return *record;
}

int deadPid() {
    pid_t pid = test::spawnProgram({"/bin/true"}, nullptr);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(BrowserAfterACrash, TheBrowserOutlivesTheServiceAndTheNextStartReadsTheSameWindow) {
    Sandbox box;
    const std::string site = "http://127.0.0.1:" + std::to_string(box.startDemo());
    box.deal(1, "PBBPB");
    int orvane = box.startOrvane(site + "/?autoopen=1");
    const std::string window = box.waitForMatch(newWindowLine, 60s);
    ASSERT_FALSE(window.empty()) << box.log();
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == box.dealtRoad(1); }, 60s)) << box.servedRoad() << box.log();
    const auto browsers = browsersOf(box);
    ASSERT_EQ(browsers.size(), 1u);
    const int browser = *browsers.begin();
    const auto profiles = profilesOf(box);
    ASSERT_EQ(profiles.size(), 1u);
    const cdp::BrowserRecord record = recordIn(profiles.front());
    EXPECT_EQ(record.pid, browser);
    EXPECT_EQ(record.lastWindow, window);
    EXPECT_FALSE(record.firstTab.empty());

    // A crash.
    ::kill(orvane, SIGKILL);
    ASSERT_EQ(box.waitExit(orvane, 10s), -SIGKILL);
    std::this_thread::sleep_for(10s);
    EXPECT_EQ(browsersOf(box), browsers) << "the browser ended with the service";
    {
        auto user = box.connectToBrowser();
        EXPECT_TRUE(targetOpen(*user, window)) << "the table window was closed";
    }
    // The table deals on while no service reads it.
    box.deal(1, "BP");

    orvane = box.startOrvane(site + "/?autoopen=1");
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 이전 브라우저를 다시 연결했습니다 (PID: " + std::to_string(browser) +
                                "): " + profiles.front().string()))
        << box.log();
    EXPECT_EQ(box.waitForMatch(newWindowLine), window) << box.log();
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == box.dealtRoad(1); }, 30s)) << box.servedRoad() << box.log();
    EXPECT_EQ(browsersOf(box), browsers) << "a second browser was started";
    EXPECT_EQ(profilesOf(box), profiles);
    // The archive goes on with the same shoe, not a second one.
    json stats;
    EXPECT_TRUE(eventually(
        [&] {
            auto reply = httpRequest(8081, "GET", "/api/stats", {{"X-API-Key", apiKey}});
            stats = json::parse(reply.body, nullptr, false);
            return reply.status == 200 && stats.is_object() &&
                   stats.value("hands", 0) == static_cast<int>(box.dealtRoad(1).size());
        },
        30s))
        << stats.dump();
    EXPECT_EQ(stats.value("shoes", 0), 1) << stats.dump();

    // Crash after crash, one browser at most.
    for (int cycle = 1; cycle <= 10; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ::kill(orvane, SIGKILL);
        ASSERT_EQ(box.waitExit(orvane, 10s), -SIGKILL);
        orvane = box.startOrvane(site + "/?autoopen=1");
        ASSERT_TRUE(box.waitForLine("[CRAWLER] 이전 브라우저를 다시 연결했습니다 (PID: " + std::to_string(browser) +
                                    "): " + profiles.front().string()))
            << box.log();
        EXPECT_LE(browsersOf(box).size(), 1u);
    }
    box.deal(1, "P");
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == box.dealtRoad(1); }, 30s)) << box.servedRoad() << box.log();
    EXPECT_EQ(browsersOf(box), browsers);

    // A normal stop ends the browser it took back, and leaves no profile.
    ::kill(orvane, SIGTERM);
    EXPECT_EQ(box.waitExit(orvane, 20s), 0) << box.log();
    EXPECT_TRUE(eventually([&] { return browsersOf(box).empty(); }, 10s));
    EXPECT_TRUE(profilesOf(box).empty());
}

TEST(BrowserAfterACrash, WhatIsNotTheRecordedBrowserIsNeverTakenBackNorTouched) {
    Sandbox box;
    const std::string site = "http://127.0.0.1:" + std::to_string(box.startDemo());
    const std::string uid = std::to_string(::getuid());

    // Profiles left by killed services whose records name processes that are not their browsers: an id
    // now used by another program of this user, and, where the test may start one, another user's
    // process that even carries the profile on its command line.
    struct Planted {
        std::string name;
        fs::path profile;
        int pid = 0;
        fs::path program; // as recorded
    };
    std::vector<Planted> planted;
    {
        fs::path profile = box.dir / "tmp" / ("orvane-chrome-" + uid + "-" + std::to_string(deadPid()));
        fs::create_directories(profile);
        int other = box.spawn("/bin/sh", {"-c", "sleep 300; :", "--user-data-dir=" + profile.string()}, "other.log");
        planted.push_back({"an id now used by another program", profile, other, "/usr/lib/chromium/chromium"});
    }
    if (::getuid() == 0) {
        fs::path profile = box.dir / "tmp" / ("orvane-chrome-" + uid + "-" + std::to_string(deadPid()));
        fs::create_directories(profile);
        int foreign = box.spawn("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                                                     "sleep 300; :", "--user-data-dir=" + profile.string()},
                                "foreign.log");
        planted.push_back({"another user's process", profile, foreign, fs::canonical("/bin/sh")});
    }
    std::this_thread::sleep_for(300ms);
    for (const Planted& p : planted)
        std::ofstream(p.profile / cdp::browserRecordName)
            << cdp::recordText({p.pid, p.program, 9, "/devtools/browser/x", "A", "B"});

    int orvane = box.startOrvane(site + "/?autoopen=1");
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 60s)) << box.log();
    EXPECT_FALSE(box.hasLine("[CRAWLER] 이전 브라우저를 다시 연결했습니다")) << box.log();
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(platform::processRunning(p.pid)) << "a process that is not the recorded browser was ended";
        EXPECT_FALSE(fs::exists(p.profile)) << "the profile of a killed service stays";
    }
    ASSERT_TRUE(eventually([&] { return browsersOf(box).size() == 1; }, 10s));

    // A crash, then the browser goes too: the next start starts a browser of its own.
    const auto crashed = browsersOf(box);
    const auto left = profilesOf(box);
    ASSERT_EQ(left.size(), 1u);
    ::kill(orvane, SIGKILL);
    ASSERT_EQ(box.waitExit(orvane, 10s), -SIGKILL);
    for (int pid : processesMentioning(left.front().string())) ::kill(pid, SIGKILL);
    ASSERT_TRUE(eventually([&] { return browsersOf(box).empty(); }, 10s));
    orvane = box.startOrvane(site + "/?autoopen=1");
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 60s)) << box.log();
    EXPECT_FALSE(box.hasLine("[CRAWLER] 이전 브라우저를 다시 연결했습니다")) << box.log();
    EXPECT_TRUE(box.hasLine("[CRAWLER] 이전 브라우저 프로필을 지웠습니다: " + left.front().string())) << box.log();
    const auto started = browsersOf(box);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_NE(started, crashed);

    for (const Planted& p : planted) ::kill(p.pid, SIGKILL);
}

} // namespace
} // namespace orvane::reader
