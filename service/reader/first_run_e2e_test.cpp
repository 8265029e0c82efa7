// The real orvane started with no start page chosen: its own start page in the browser, the address
// entered there read, and the choice kept for the next start.

#include "reader/e2e_sandbox.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace orvane::reader {
namespace {

using namespace e2e;

const std::string ownStartPage = "http://127.0.0.1:8081/start";

// The first page target whose URL is the one given, attached for our own calls.
std::string attachToPage(cdp::Connection& browser, const std::string& url) {
    std::stop_source never;
    std::string sessionId;
    eventually(
        [&] {
            auto targets = browser.call("Target.getTargets", json::object(), "", never.get_token(), 10s);
            if (!targets) return false;
            for (const auto& info : (*targets)["targetInfos"]) {
                if (info.value("type", "") != "page" || info.value("url", "") != url) continue;
                auto attached = browser.call("Target.attachToTarget",
                                             {{"targetId", info["targetId"]}, {"flatten", true}}, "",
                                             never.get_token(), 10s);
                if (attached) sessionId = attached->value("sessionId", "");
                return !sessionId.empty();
            }
            return false;
        },
        30s);
    return sessionId;
}

json evaluate(cdp::Connection& browser, const std::string& sessionId, const std::string& expression) {
    std::stop_source never;
    auto reply = browser.call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, sessionId,
                              never.get_token(), 10s);
    if (!reply) return nullptr;
    return (*reply)["result"].value("value", json());
}

// Types the address into the start page and presses its button, as the player does.
void enterAddress(cdp::Connection& browser, const std::string& sessionId, const std::string& address) {
    evaluate(browser, sessionId,
             "document.getElementById('startUrl').value = " + json(address).dump() +
                 "; document.getElementById('save').click(); true");
}

// The programs as the package installs them: the link in bin that the menu entry runs, and the
// dashboard that the service must find beside the real program.
struct Installed {
    fs::path link;
    fs::path dashboard;
};

// This build's service laid out as the package does, with the sandbox's stand-in dashboard.
Installed layOutAsThePackage(const Sandbox& box) {
    const fs::path lib = box.dir / "usr" / "lib" / "orvane";
    const fs::path link = box.dir / "usr" / "bin" / "orvane";
    fs::create_directories(lib);
    fs::create_directories(link.parent_path());
    for (const char* program : {"orvane", "tivra"})
        fs::copy_file(box.dir / "bin" / program, lib / program);
    fs::create_symlink("../lib/orvane/orvane", link);
    return {link, lib / "tivra"};
}

// The package itself unpacked into the sandbox as dpkg would install it, below a root of its own.
Installed unpack(const Sandbox& box, const fs::path& deb) {
    const fs::path root = box.dir / "root";
    const pid_t dpkg = test::spawnProgram({"/usr/bin/dpkg", "-x", deb.string(), root.string()}, nullptr,
                                          {.in = {}, .out = "/dev/null", .err = box.dir / "dpkg.log", .workDir = {}});
    int status = -1;
    if (dpkg < 0 || ::waitpid(dpkg, &status, 0) != dpkg || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("dpkg -x " + deb.string() + ": " + readFile(box.dir / "dpkg.log"));
    return {root / "usr" / "bin" / "orvane", root / "usr" / "lib" / "orvane" / "tivra"};
}

// The dashboard's summary line once it shows `hands` hands, `players` of them Player's.
std::string summaryShown(int hands, int players) {
    const auto percent = [&](int n) { return std::to_string((200 * n + hands) / (2 * hands)) + "%"; };
    return "[TAVEN][SUMMARY] 총 게임: " + std::to_string(hands) + " | 플레이어: " + std::to_string(players) + " (" +
           percent(players) + ") | 뱅커: " + std::to_string(hands - players) + " (" + percent(hands - players) + ")";
}

// A first start without a start page chosen, from the link the menu entry runs: the service's own start
// page in the browser and the service still running; a mistyped address refused; the demo table's
// address entered there read and kept; the next start going to the table at once. With `realDashboard`
// the tivra beside the service is the real one, and it shows the table's hands each time.
void firstRun(Sandbox& box, const Installed& installed, bool realDashboard) {
    std::uint16_t demoPort = box.startDemo();
    const std::string site = "http://127.0.0.1:" + std::to_string(demoPort) + "/?autoopen=1";
    box.deal(1, "PBBPBBP");
    std::ofstream(box.dir / "settings.json")
        << json{{"apiKey", apiKey}, {"tokenSigningKey", "ReaderE2eSigningKeyReader1"}}.dump();
    const fs::path dashboardLog = box.dir / "tivra.log";
    // No session bus: the dashboard's alerts say once that they cannot be shown, and no bus is started
    // for it behind the test's back.
    const std::vector<std::string> env = {"TIVRA_LOG_FILE=" + dashboardLog.string(),
                                          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (box.dir / "no-bus").string()};
    const auto dashboardShows = [&](const std::string& summary) {
        return eventually([&] { return readFile(dashboardLog).find(summary) != std::string::npos; }, 60s);
    };
    int orvane = box.spawn(installed.link, {}, "orvane.log", env);

    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 90s)) << box.log();
    auto browser = box.connectToBrowser();
    std::string page = attachToPage(*browser, ownStartPage);
    ASSERT_FALSE(page.empty()) << "the browser does not show the start page\n" << box.log();
    EXPECT_EQ(evaluate(*browser, page, "document.title"), "오르바네 시작");
    EXPECT_EQ(box.waitExit(orvane, 1ms), -1000) << "the service ended\n" << box.log();
    // The dashboard is the one beside the program, not beside the link.
    EXPECT_FALSE(box.waitForMatch("'(" + installed.dashboard.string() + ")' 실행 시도 .*").empty()) << box.log();

    // A mistyped address is said on the page and kept nowhere.
    enterAddress(*browser, page, "127.0.0.1:" + std::to_string(demoPort));
    EXPECT_TRUE(eventually(
        [&] {
            return evaluate(*browser, page, "document.getElementById('message').textContent") ==
                   "저장하지 못했습니다: Refused: the address must begin with http:// or https://";
        },
        10s))
        << evaluate(*browser, page, "document.getElementById('message').textContent");
    EXPECT_FALSE(json::parse(readFile(box.dir / "settings.json")).contains("startUrl"));

    enterAddress(*browser, page, site);
    ASSERT_TRUE(box.waitForLine("[SETTINGS] 시작 페이지를 정했습니다: " + site)) << box.log();
    const std::string dealt = box.dealtRoad(1);
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == dealt; }, 60s)) << box.servedRoad() << "\n" << box.log();
    EXPECT_EQ(json::parse(readFile(box.dir / "settings.json"))["startUrl"], site);
    const auto players = [](const std::string& road) { return static_cast<int>(std::ranges::count(road, 'P')); };
    if (realDashboard) {
        EXPECT_TRUE(dashboardShows(summaryShown(static_cast<int>(dealt.size()), players(dealt))))
            << readFile(dashboardLog);
    }

    // The next start goes to the site at once.
    ::kill(orvane, SIGTERM);
    ASSERT_EQ(box.waitExit(orvane, 30s), 0) << box.log();
    browser.reset();
    orvane = box.spawn(installed.link, {}, "orvane.log", env);
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 90s)) << box.log();
    box.deal(1, "B");
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == dealt + "B"; }, 60s)) << box.servedRoad() << "\n"
                                                                                  << box.log();
    if (realDashboard) {
        EXPECT_TRUE(dashboardShows(summaryShown(static_cast<int>(dealt.size()) + 1, players(dealt))))
            << readFile(dashboardLog);
    }
    auto again = box.connectToBrowser();
    std::stop_source never;
    auto targets = again->call("Target.getTargets", json::object(), "", never.get_token(), 10s);
    ASSERT_TRUE(targets);
    for (const auto& info : (*targets)["targetInfos"]) EXPECT_NE(info.value("url", ""), ownStartPage);
}

TEST(FirstRun, WithoutAStartPageTheServiceShowsItsOwnAndReadsTheSiteEnteredThereFromThenOn) {
    Sandbox box;
    firstRun(box, layOutAsThePackage(box), false);
}

// The package that ORVANE_PACKAGE names (a .deb; the CTest run builds one), unpacked, with its real
// dashboard.
TEST(FirstRun, FromThePackageWithItsDashboard) {
    const char* deb = std::getenv("ORVANE_PACKAGE");
    if (!deb || !*deb) GTEST_SKIP() << "ORVANE_PACKAGE names no package";
    Sandbox box;
    firstRun(box, unpack(box, deb), true);
}

} // namespace
} // namespace orvane::reader
