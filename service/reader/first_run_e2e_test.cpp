// The real orvane started with no start page chosen: its own start page in the browser, the address
// entered there read, and the choice kept for the next start.

#include "reader/e2e_sandbox.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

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

TEST(FirstRun, WithoutAStartPageTheServiceShowsItsOwnAndReadsTheSiteEnteredThereFromThenOn) {
    Sandbox box;
    std::uint16_t demoPort = box.startDemo();
    const std::string site = "http://127.0.0.1:" + std::to_string(demoPort) + "/?autoopen=1";
    box.deal(1, "PBBPBBP");
    std::ofstream(box.dir / "settings.json")
        << json{{"apiKey", apiKey}, {"tokenSigningKey", "ReaderE2eSigningKeyReader1"}}.dump();
    // Laid out as the package installs it: the programs in lib/orvane, started through the link in bin
    // that the menu entry runs.
    const fs::path lib = box.dir / "usr" / "lib" / "orvane";
    const fs::path link = box.dir / "usr" / "bin" / "orvane";
    fs::create_directories(lib);
    fs::create_directories(link.parent_path());
    for (const char* program : {"orvane", "tivra"})
        fs::copy_file(box.dir / "bin" / program, lib / program);
    fs::create_symlink("../lib/orvane/orvane", link);
    int orvane = box.spawn(link, {}, "orvane.log");

    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 90s)) << box.log();
    auto browser = box.connectToBrowser();
    std::string page = attachToPage(*browser, ownStartPage);
    ASSERT_FALSE(page.empty()) << "the browser does not show the start page\n" << box.log();
    EXPECT_EQ(evaluate(*browser, page, "document.title"), "오르바네 시작");
    EXPECT_EQ(box.waitExit(orvane, 1ms), -1000) << "the service ended\n" << box.log();
    // The dashboard is the one beside the program, not beside the link.
    EXPECT_FALSE(box.waitForMatch("'(" + (lib / "tivra").string() + ")' 실행 시도 .*").empty()) << box.log();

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

    // The next start goes to the site at once.
    ::kill(orvane, SIGTERM);
    ASSERT_EQ(box.waitExit(orvane, 30s), 0) << box.log();
    browser.reset();
    orvane = box.spawn(link, {}, "orvane.log");
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 90s)) << box.log();
    box.deal(1, "B");
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == dealt + "B"; }, 60s)) << box.servedRoad() << "\n"
                                                                                  << box.log();
    auto again = box.connectToBrowser();
    std::stop_source never;
    auto targets = again->call("Target.getTargets", json::object(), "", never.get_token(), 10s);
    ASSERT_TRUE(targets);
    for (const auto& info : (*targets)["targetInfos"]) EXPECT_NE(info.value("url", ""), ownStartPage);
}

} // namespace
} // namespace orvane::reader
