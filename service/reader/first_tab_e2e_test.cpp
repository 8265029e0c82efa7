// The real orvane reading a table the player opens in the browser's first tab, where the site's lobby
// was: typed into the address bar, or reached by a link inside the site.

#include "reader/e2e_sandbox.hpp"
#include "reader/table_reading.hpp"

namespace orvane::reader {
namespace {

using namespace e2e;

// The listed tables' ids and their served roads as Text letters, "id=road" in list order.
std::vector<std::string> tablesAndRoads() {
    std::vector<std::string> out;
    const json list = keyedGet("/api/tables");
    if (!list.is_array()) return {"no list: " + list.dump()};
    for (const auto& t : list) {
        const std::string id = t.value("id", std::string());
        const json served = keyedGet("/api/svgdata?table=" + urlEncoded(id));
        std::string road = served.is_array() ? "" : "not a road: " + served.dump();
        if (served.is_array())
            for (const auto& record : served)
                road += record.is_object() ? record.value("Text", std::string("?")) : "?";
        out.push_back(id + "=" + road);
    }
    return out;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items)
        out += item + " ";
    return out;
}

// The page target showing exactly this address.
std::string targetAt(cdp::Connection& browser, const std::string& url) {
    std::stop_source never;
    auto reply = browser.call("Target.getTargets", json::object(), "", never.get_token(), 10s);
    if (!reply) return "";
    for (const auto& info : (*reply)["targetInfos"])
        if (info.value("type", std::string()) == "page" && info.value("url", std::string()) == url)
            return info.value("targetId", std::string());
    return "";
}

// A session of our own on the tab, to act in it as the player.
std::string sessionOn(cdp::Connection& browser, const std::string& target) {
    std::stop_source never;
    auto attached =
        browser.call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, "", never.get_token(), 10s);
    return attached ? attached->value("sessionId", std::string()) : std::string();
}

// The player types the address into the first tab (through `session`, ours on it): it is read as a table.
void typeIntoFirstTab(Sandbox& box, cdp::Connection& browser, const std::string& session, const std::string& firstTab,
                      const std::string& url) {
    std::stop_source never;
    ASSERT_TRUE(browser.call("Page.navigate", {{"url", url}}, session, never.get_token(), 10s));
    EXPECT_TRUE(box.waitForLine("[CRAWLER] 첫 탭에서 테이블 감지: " + url + " (Target ID: " + firstTab + ")", 30s))
        << box.log();
}

TEST(ReaderEndToEnd, ReadsATableOpenedInTheFirstTabButNotTheLobbyThere) {
    Sandbox box;
    const std::uint16_t demoPort = box.startDemo();
    const std::string site = "http://127.0.0.1:" + std::to_string(demoPort);
    box.deal(1, "PBBPBPPBTB");
    box.deal(2, "BBPPBPB");
    box.deal(3, "PPBPPPB");
    box.startOrvane(site + "/", {{"tables", "all"}});
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 60s)) << box.log();
    auto browser = box.connectToBrowser();
    const std::string firstTab = targetAt(*browser, site + "/");
    ASSERT_FALSE(firstTab.empty());

    // A table in a window of its own is read while the lobby stays in the first tab: the lobby is no table.
    const std::string second = site + "/table/2";
    createWindow(*browser, second);
    ASSERT_TRUE(eventually([&] { return tablesAndRoads() == std::vector{second + "=" + box.dealtRoad(2)}; }, 60s))
        << joined(tablesAndRoads()) << "\n" << box.log();
    EXPECT_EQ(box.log().find("첫 탭에서 테이블 감지"), std::string::npos) << box.log();

    // The player types a table's address into the first tab.
    std::stop_source never;
    const std::string session = sessionOn(*browser, firstTab);
    ASSERT_FALSE(session.empty());
    const std::string first = site + "/table/1";
    typeIntoFirstTab(box, *browser, session, firstTab, first);
    const std::vector<std::string> both = {second + "=" + box.dealtRoad(2), first + "=" + box.dealtRoad(1)};
    EXPECT_TRUE(eventually([&] { return tablesAndRoads() == both; }, 30s)) << joined(tablesAndRoads());
    EXPECT_TRUE(targetOpen(*browser, firstTab)) << "the first tab stays open";

    // From there a link inside the site leads to another table: the first tab's table is now that one,
    // with its own road, and the window beside it goes on being read.
    ASSERT_TRUE(browser->call("Runtime.evaluate", {{"expression", "location.href = '/table/3'"}}, session,
                              never.get_token(), 10s));
    const std::string third = site + "/table/3";
    const std::vector<std::string> after = {second + "=" + box.dealtRoad(2), third + "=" + box.dealtRoad(3)};
    EXPECT_TRUE(eventually([&] { return tablesAndRoads() == after; }, 30s)) << joined(tablesAndRoads()) << box.log();
    box.deal(2, "P");
    box.deal(3, "B");
    const std::vector<std::string> dealtMore = {second + "=" + box.dealtRoad(2), third + "=" + box.dealtRoad(3)};
    EXPECT_TRUE(eventually([&] { return tablesAndRoads() == dealtMore; }, 30s)) << joined(tablesAndRoads());
    EXPECT_TRUE(targetOpen(*browser, firstTab));
}

// In mode "newest" a newer window takes the reading over from the first tab, which stays open.
TEST(ReaderEndToEnd, ANewerWindowTakesTheReadingFromTheFirstTabAndLeavesItOpen) {
    Sandbox box;
    const std::uint16_t demoPort = box.startDemo();
    const std::string site = "http://127.0.0.1:" + std::to_string(demoPort);
    box.deal(1, "PBBPBPPB");
    box.deal(2, "BBPPBPBB");
    box.startOrvane(site + "/");
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 60s)) << box.log();
    auto browser = box.connectToBrowser();
    const std::string firstTab = targetAt(*browser, site + "/");
    ASSERT_FALSE(firstTab.empty());

    std::stop_source never;
    ASSERT_TRUE(browser->call("Page.navigate", {{"url", site + "/table/1"}}, sessionOn(*browser, firstTab),
                              never.get_token(), 10s));
    const std::string first = box.dealtRoad(1);
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == first; }, 30s)) << box.servedRoad() << "\n" << box.log();

    createWindow(*browser, site + "/table/2");
    const std::string second = box.dealtRoad(2);
    EXPECT_TRUE(box.waitForLine("기존 창 " + firstTab + "의 감시 작업을 중단합니다.")) << box.log();
    EXPECT_TRUE(eventually([&] { return box.servedRoad() == second; }, 30s)) << box.servedRoad();
    EXPECT_TRUE(targetOpen(*browser, firstTab)) << "the first tab is the player's: never closed";
}

// The served roads of the listed tables, in list order, without their ids.
std::vector<std::string> servedRoads() {
    std::vector<std::string> out;
    for (const auto& entry : tablesAndRoads()) out.push_back(entry.substr(entry.rfind('=') + 1));
    return out;
}

// A table drawn whole on one canvas, with no frame, is read from its pixels: in a window of its own and
// in the first tab. The lobby, also without a frame, whose previews of every table's road are small,
// is not a table while its pixels are looked at.
TEST(ReaderEndToEnd, ReadsATableWithoutAFrameFromItsPixels) {
    Sandbox box;
    const std::uint16_t demoPort = box.startDemo();
    const std::string site = "http://127.0.0.1:" + std::to_string(demoPort);
    box.deal(1, "PBBPBPPBTBPPB");
    box.deal(2, "BBPPBPBTPPBBB");
    box.startOrvane(site + "/", {{"tables", "all"}});
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 60s)) << box.log();
    const auto started = std::chrono::steady_clock::now();
    auto browser = box.connectToBrowser();
    const std::string firstTab = targetAt(*browser, site + "/");
    ASSERT_FALSE(firstTab.empty());

    createWindow(*browser, site + "/table/2?frame=none&skin=canvas");
    ASSERT_TRUE(eventually([&] { return servedRoads() == std::vector{box.dealtRoad(2)}; }, 60s))
        << joined(tablesAndRoads()) << "\n" << box.log();
    const json reading = keyedGet("/api/reading?table=" + urlEncoded(keyedGet("/api/tables")[0].value("id", "")));
    EXPECT_EQ(reading.value("source", json()), "pixels") << reading.dump();

    // Past the time the lobby's pixels are looked at, it has not become a table.
    std::this_thread::sleep_until(started + road::noRoadAfter + 5s);
    EXPECT_EQ(box.log().find("첫 탭에서 테이블 감지"), std::string::npos) << box.log();
    EXPECT_EQ(servedRoads(), std::vector{box.dealtRoad(2)});

    const std::string session = sessionOn(*browser, firstTab);
    ASSERT_FALSE(session.empty());
    const std::string first = site + "/table/1?frame=none&skin=discs";
    typeIntoFirstTab(box, *browser, session, firstTab, first);
    const std::vector<std::string> both = {box.dealtRoad(2), box.dealtRoad(1)};
    EXPECT_TRUE(eventually([&] { return servedRoads() == both; }, 30s)) << joined(tablesAndRoads());
}

} // namespace
} // namespace orvane::reader
