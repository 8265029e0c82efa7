// The real orvane program reading demo tables that draw their scoreboard as pixels only (a canvas, an
// image) through a visible Chromium: the road comes from captures of the window.

#include "reader/e2e_sandbox.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvane::reader {
namespace {

using namespace e2e;

json servedReading() {
    auto reply = httpRequest(8081, "GET", "/api/reading", {{"X-API-Key", apiKey}});
    return json::parse(reply.body, nullptr, false);
}

// Each skin on a table of its own, in one browser: three shoes each, with ties and with runs longer than
// a column, read hand for hand.
TEST(ReaderEndToEnd, ReadsTablesDrawnAsPixelsHandForHand) {
    const char* skins[] = {"canvas", "discs", "image"};
    const char* shoes[] = {"BPPTBBBBBBBBPBTTPPPPPPPB", "PBTPBBPPPPPPPPBBPBTB", "BBPBPPTBPPBBBBBBBPPBB"};
    Sandbox box;
    const std::uint16_t demoPort = box.startDemo();
    const std::string site = "http://127.0.0.1:" + std::to_string(demoPort);
    for (int i = 0; i < 3; ++i) box.deal(i + 1, shoes[i]);
    box.startOrvane(site + "/?autoopen=1&skin=canvas");
    ASSERT_FALSE(box.waitForMatch(R"(\[CRAWLER\] 새로운 창 감지: .* \(Target ID: (\w+)\))", 60s).empty()) << box.log();

    for (int t = 1; t <= 3; ++t) {
        const std::string skin = skins[t - 1];
        SCOPED_TRACE(skin);
        if (t > 1) {
            auto browser = box.connectToBrowser();
            createWindow(*browser, site + "/table/" + std::to_string(t) + "?skin=" + skin);
        }
        for (int shoe = 0; shoe < 3; ++shoe) {
            if (shoe > 0) {
                box.demo("POST", "/control/shoe?table=" + std::to_string(t));
                box.deal(t, shoes[(t + shoe) % 3]);
            }
            const std::string dealt = box.dealtRoad(t);
            ASSERT_TRUE(eventually([&] { return box.servedRoad() == dealt; }, 30s))
                << "served " << box.servedRoad() << ", dealt " << dealt << "\n" << box.log();
            const json reading = servedReading();
            EXPECT_EQ(reading.value("source", json()), "pixels") << reading.dump();
            EXPECT_TRUE(reading["region"].is_object()) << reading.dump();
            EXPECT_GT(reading.value("ties", 0), 0) << reading.dump();
            EXPECT_TRUE(reading["noRoad"].is_null()) << reading.dump();
        }
    }

    // A window with a frame but no road anywhere, neither in its documents nor in its pixels, is said
    // to have none within 35 seconds; the last road stays served.
    const std::string last = box.servedRoad();
    auto browser = box.connectToBrowser();
    const std::string empty = createWindow(*browser, "data:text/html,<title>Empty table</title><iframe></iframe>");
    ASSERT_TRUE(box.waitForLine("[CRAWLER] [" + empty + "] iframe 탐색 성공", 20s)) << box.log();
    ASSERT_TRUE(eventually([] { return servedReading()["noRoad"].is_object(); }, 35s)) << servedReading().dump();
    EXPECT_EQ(servedReading()["noRoad"], json::parse(R"({"window":"Empty table","tried":["dom","pixels"]})"));
    EXPECT_TRUE(box.hasLine("[CRAWLER] [" + empty + "] 이 창에서 대길표를 찾지 못했습니다: Empty table")) << box.log();
    EXPECT_EQ(box.servedRoad(), last);
}

} // namespace
} // namespace orvane::reader
