// The real orvane program reading demo tables that draw their scoreboard as pixels only (a canvas, an
// image) through a visible Chromium: the road comes from captures of the window.

#include "reader/e2e_sandbox.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace orvane::reader {
namespace {

using namespace e2e;

json servedReading() {
    auto reply = httpRequest(8081, "GET", "/api/reading", {{"X-API-Key", apiKey}});
    return json::parse(reply.body, nullptr, false);
}

// The pixel skins, each on a table of its own, and the shoe each table deals: ties, and runs longer
// than a column.
constexpr const char* skins[] = {"canvas", "discs", "image"};
constexpr const char* shoes[] = {"BPPTBBBBBBBBPBTTPPPPPPPB", "PBTPBBPPPPPPPPBBPBTB", "BBPBPPTBPPBBBBBBBPPBB"};

// Each skin on a table of its own, in one browser: three shoes each, with ties and with runs longer than
// a column, read hand for hand.
TEST(ReaderEndToEnd, ReadsTablesDrawnAsPixelsHandForHand) {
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

// How a player may see the page: the browser's own page zoom (the default zoom of its profile, as the
// zoom menu sets it) and a screen of two device pixels to a CSS pixel (the browser told the screen's
// scale, as on a high-density display).
struct View {
    const char* name;
    double zoom;
    int scale;
};

void PrintTo(const View& view, std::ostream* out) { *out << view.name; }

// A browser program that starts the real one with the view: the zoom written into the new profile
// before the browser reads it, the scale as the screen's.
fs::path viewedBrowser(const Sandbox& box, const View& view) {
    fs::path real;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"})
        if (fs::exists(fs::path("/usr/bin") / name)) {
            real = fs::path("/usr/bin") / name;
            break;
        }
    if (real.empty()) throw std::runtime_error("no browser in /usr/bin");
    // Zoom levels are powers of 1.2: 150 % is 1.2 to the power 2.22.
    const json preferences = {{"partition", {{"default_zoom_level", {{"x", std::log(view.zoom) / std::log(1.2)}}}}}};
    const fs::path program = box.dir / "bin" / "viewed-browser";
    std::ofstream(program) << "#!/bin/sh\n"
                              "for a in \"$@\"; do case \"$a\" in --user-data-dir=*) profile=\"${a#--user-data-dir=}\";; esac; done\n"
                              "if [ -n \"$profile\" ] && [ ! -e \"$profile/Default/Preferences\" ]; then\n"
                              "  mkdir -p \"$profile/Default\" && printf '%s' '"
                           << preferences.dump()
                           << "' > \"$profile/Default/Preferences\"\n"
                              "fi\n"
                              "exec "
                           << real.string() << " --force-device-scale-factor=" << view.scale << " \"$@\"\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

class PixelsInEveryView : public ::testing::TestWithParam<View> {};

// Each pixel skin on a table of its own, the dealer's camera moving beside the scoreboard, seen at the
// view: a shoe with ties on each, read hand for hand. An unchanged scoreboard is captured but not
// analysed again, and captured at most four times a second.
TEST_P(PixelsInEveryView, ReadsEachSkinBesideAMovingVideo) {
    const View view = GetParam();
    Sandbox box;
    const std::uint16_t demoPort = box.startDemo();
    const std::string site = "http://127.0.0.1:" + std::to_string(demoPort);
    for (int i = 0; i < 3; ++i) box.deal(i + 1, shoes[i]);
    box.startOrvane(site + "/?skin=canvas", {{"browserPath", viewedBrowser(box, view).string()}});
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 90s)) << box.log();
    auto browser = box.connectToBrowser();

    for (int t = 1; t <= 3; ++t) {
        const std::string skin = skins[t - 1];
        SCOPED_TRACE(skin);
        const std::string window =
            createWindow(*browser, site + "/table/" + std::to_string(t) + "?skin=" + skin + "&video=1");
        const std::string dealt = box.dealtRoad(t);
        ASSERT_TRUE(eventually([&] { return box.servedRoad() == dealt; }, 45s))
            << "served " << box.servedRoad() << ", dealt " << dealt << "\n" << box.log();
        json reading = servedReading();
        EXPECT_EQ(reading.value("source", json()), "pixels") << reading.dump();
        EXPECT_GT(reading.value("ties", 0), 0) << reading.dump();
        EXPECT_NEAR(valueInWindow(*browser, window, "devicePixelRatio").get<double>(), view.zoom * view.scale, 0.01);
        if (skin != "discs") continue;
        // Discs do not blink: the scoreboard's pixels stay as they are until the next hand, whatever the
        // camera beside it shows.
        const auto before = std::chrono::steady_clock::now();
        reading = servedReading();
        std::this_thread::sleep_for(3s);
        const json later = servedReading();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        const auto captures = later["pixelCaptures"].get<std::int64_t>() - reading["pixelCaptures"].get<std::int64_t>();
        EXPECT_GT(captures, 0) << later.dump();
        EXPECT_LE(captures, static_cast<std::int64_t>(4 * seconds) + 1) << later.dump();
        EXPECT_EQ(later["pixelAnalyses"], reading["pixelAnalyses"]) << later.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Views, PixelsInEveryView,
                         ::testing::Values(View{"zoom100", 1.0, 1}),
                         [](const ::testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvane::reader
