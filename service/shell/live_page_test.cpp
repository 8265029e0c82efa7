// The live table page in a real Chromium: with scripts it follows the push channel, taking each new
// road into the page it shows, without reloading.

#include "shell/http_server.hpp"
#include "shell/live_feed.hpp"
#include "shell/live_socket.hpp"
#include "shell/routes.hpp"
#include "shell/test_subscriber.hpp"

#include "base/config.hpp"
#include "reader/reader_test_support.hpp"
#include "reader/road_store.hpp"

#include <gtest/gtest.h>

using namespace orvane;
using namespace std::chrono_literals;

TEST(LivePage, FollowsThePushChannelWithoutReloading) {
    setConfig(ServiceConfig{"PageKeyPageKeyPageKey1234", "s", "", ""});
    road::resetForTests();
    shell::live::installLiveHooks();
    road::setRoadSource("http://127.0.0.1:8090/table/2");
    road::updateSvgData({{"0", "0", "P", "player", "", ""}});
    auto server = shell::startServer("127.0.0.1", 0, shell::buildRouteTable(), shell::frontOptions());
    ASSERT_TRUE(server) << server.error().message;

    reader::testing::TestBrowser chrome;
    ASSERT_TRUE(cdp::navigate(chrome.tab(), "http://127.0.0.1:" + std::to_string((*server)->port()) + "/"));
    const auto cells = [&] { return cdp::evaluate(chrome.tab(), "document.querySelectorAll('td').length").value_or(0); };
    ASSERT_EQ(cells(), 4);
    // A mark that a reload would take away; the page is followed once its channel says hello.
    ASSERT_TRUE(cdp::evaluate(chrome.tab(), "window.notReloaded = true"));
    ASSERT_TRUE(reader::testing::eventually([&] { return shell::live::subscriberCount() == 1; }, 10s));

    road::updateSvgData({{"0", "0", "P", "player", "", ""}, {"0", "1", "P", "player", "", ""}});
    EXPECT_TRUE(reader::testing::eventually([&] { return cells() == 8; }, 10s));
    EXPECT_EQ(cdp::evaluate(chrome.tab(), "window.notReloaded === true").value_or(false), true);
    (*server)->stop();
    road::resetForTests();
}

// A game page in the service's own browser that opens push sockets as fast as they close: the
// browser names the page's origin, so each is refused at the upgrade and holds no place, and the
// dashboard that connects meanwhile is admitted and greeted.
TEST(LivePage, AGamePageFloodingTheChannelNeverKeepsTheDashboardOut) {
    const std::string key = "PageKeyPageKeyPageKey1234";
    setConfig(ServiceConfig{key, "s", "", ""});
    road::resetForTests();
    shell::live::installLiveHooks();
    road::setRoadSource("http://127.0.0.1:8090/table/2");
    auto server = shell::startServer("127.0.0.1", 0, shell::buildRouteTable(), shell::frontOptions());
    ASSERT_TRUE(server) << server.error().message;
    reader::testing::FixtureSite game(reader::testing::testdataDir());

    reader::testing::TestBrowser chrome;
    ASSERT_TRUE(cdp::navigate(chrome.tab(), game.url("empty.html")));
    const std::string live = "ws://127.0.0.1:" + std::to_string((*server)->port()) + "/api/live";
    ASSERT_TRUE(cdp::evaluate(chrome.tab(), "window.tried = 0; window.opened = 0;"
                                            " function one(view) { const s = new WebSocket('" + live + "' + view);"
                                            " ++window.tried; s.onopen = () => ++window.opened;"
                                            " s.onclose = () => setTimeout(() => one(view), 0); }"
                                            " for (let i = 0; i < 64; ++i) one(i % 2 ? '?view=page' : ''); true"));
    const auto tried = [&] { return cdp::evaluate(chrome.tab(), "window.tried").value_or(0); };
    ASSERT_TRUE(reader::testing::eventually([&] { return tried() >= 300; }, 20s)) << tried();

    test::Subscriber dashboard;
    ASSERT_EQ(dashboard.open((*server)->port(), key), 101);
    EXPECT_TRUE(dashboard.next().starts_with(R"({"type":"hello",)"));
    EXPECT_GE(tried(), 300);
    EXPECT_EQ(cdp::evaluate(chrome.tab(), "window.opened").value_or(-1), 0);
    (*server)->stop();
    road::resetForTests();
}
