// The demo table in a real Chromium: the road extraction script reads each skin's Big road exactly as
// dealt, the lobby opens the first table in a window of its own, and the table window is rendered to
// PNG files in the build folder for a person to look at.

#include "base/json_read.hpp"
#include "platform/platform.hpp"
#include "reader/reader_test_support.hpp"
#include "reader/road_reading.hpp"
#include "reader/road_script.hpp"
#include "shell/test_client.hpp"
#include "web/demo_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace orvane::demo {
namespace {

using namespace std::chrono_literals;
using testing::DemoProcess;

// Leading ties, a run longer than the six rows, ties on cells and plain alternation.
constexpr const char* dealtShoe = "TTBBBBBBBBBPTPPBTTBPBPPPBBPTBPBBPPPBPBPPBBBBPBTPP";

nlohmann::json call(const DemoProcess& demo, const std::string& method, const std::string& target,
                    const std::string& body = {}) {
    const auto reply = test::httpRequest(demo.port(), method, target, {}, body);
    EXPECT_EQ(reply.status, 200) << target << ": " << reply.body;
    return json::parseWhole(reply.body).value_or(nlohmann::json::object());
}

void deal(const DemoProcess& demo, const std::string& outcomes, int table = 1) {
    const std::string query = "?table=" + std::to_string(table);
    call(demo, "POST", "/control/force" + query, R"({"outcomes":")" + outcomes + R"("})");
    call(demo, "POST", "/control/deal" + query, R"({"count":)" + std::to_string(outcomes.size()) + "}");
}

// The Player and Banker wins of the table's current shoe, in the order dealt.
std::string wins(const DemoProcess& demo, int table = 1) {
    const auto history = call(demo, "GET", "/control/history?table=" + std::to_string(table));
    std::string s;
    for (const auto& o : history["outcomes"])
        if (o != "T") s += o.get<std::string>();
    return s;
}

template <class F> bool eventually(F condition, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

struct SkinCase {
    const char* skin;
    const char* pipeline; // the extraction pipeline that must read this skin
};

constexpr SkinCase skins[] = {{"main", "MainBoard"}, {"coords", "Coordinates"}, {"role", "ByRole:Big-road"},
                              {"dots", "Dots:BigEye-road"}};

// Every skin on a demo table of its own; the skins share one browser, which costs more to start than
// the reading it serves.
class RoadScriptReadsTheDemo : public ::testing::Test {
protected:
    // The items as the reader hands them on: the script's column order, put in dealing order (a run
    // longer than a column has a tail along the bottom row).
    std::vector<cdp::TextRecord> read(const cdp::Context& tab) {
        auto items = cdp::evaluateRecords(tab, std::string(reader::roadScript));
        EXPECT_TRUE(items) << items.error().message;
        return reader::inDealingOrder(items.value_or(std::vector<cdp::TextRecord>{}));
    }

    // The outcome letters in the order the script returns them; every item must come from the skin's
    // pipeline.
    std::string letters(const std::vector<cdp::TextRecord>& items, const SkinCase& skin) {
        std::string s;
        for (const auto& item : items) {
            s += item.at("text");
            EXPECT_EQ(item.at("source"), skin.pipeline);
        }
        return s;
    }

    reader::testing::TestBrowser chrome;
};

TEST_F(RoadScriptReadsTheDemo, AWholeShoeComesOutAsDealtAndNewHandsAppearInPlace) {
    for (const SkinCase& skin : skins) {
        SCOPED_TRACE(skin.skin);
        DemoProcess demo{{"--interval", "3600", "--seed", "2026"}};
        deal(demo, dealtShoe);
        auto loaded = cdp::navigate(chrome.tab(), demo.url(std::string("/table/1?skin=") + skin.skin));
        ASSERT_TRUE(loaded) << loaded.error().message;

        auto items = read(chrome.tab());
        EXPECT_EQ(letters(items, skin), wins(demo));
        std::set<std::pair<std::string, std::string>> cells;
        for (const auto& item : items) EXPECT_TRUE(cells.insert({item.at("x"), item.at("y")}).second);

        // The page polls; a hand dealt now shows up without a reload.
        deal(demo, "BBP");
        const std::string expected = wins(demo);
        EXPECT_TRUE(eventually([&] { return letters(read(chrome.tab()), skin) == expected; }))
            << "read " << letters(read(chrome.tab()), skin) << ", dealt " << expected;
    }
}

TEST_F(RoadScriptReadsTheDemo, TheFirstFewHandsOfAShoeAreReadWithoutTheDerivedRoads) {
    for (const SkinCase& skin : skins) {
        SCOPED_TRACE(skin.skin);
        DemoProcess demo{{"--interval", "3600", "--seed", "2026"}};
        // Fewer than five wins: no pipeline ends the search early, so every later one runs over this page.
        deal(demo, "TBPPTB", 2);
        auto loaded = cdp::navigate(chrome.tab(), demo.url(std::string("/table/2?skin=") + skin.skin));
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ(letters(read(chrome.tab()), skin), "BPPB");

        // Ties alone give no road at all.
        call(demo, "POST", "/control/shoe?table=2");
        deal(demo, "TT", 2);
        EXPECT_TRUE(eventually([&] { return read(chrome.tab()).empty(); }));
    }
}

TEST(Lobby, AutoOpenShowsTheFirstTableInANewWindowAboutSevenSecondsAfterLoading) {
    DemoProcess demo({"--interval", "3600", "--seed", "8"});
    deal(demo, "BPBBPPBPB");
    reader::testing::TestBrowser chrome;

    std::mutex m;
    struct Opened {
        std::string id, url;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Opened> pages;
    auto listening = cdp::listen(chrome.tab(), [&](const cdp::Event& e) {
        if (e.method != "Target.targetCreated") return;
        const auto& info = e.params["targetInfo"];
        if (info.value("type", "") != "page") return;
        std::lock_guard lock(m);
        pages.push_back({info.value("targetId", ""), info.value("url", ""), std::chrono::steady_clock::now()});
    });
    ASSERT_TRUE(listening);
    auto loaded = cdp::navigate(chrome.tab(), demo.url("/?autoopen=1&skin=role"));
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto loadedAt = std::chrono::steady_clock::now();

    // The window is announced before it has navigated (its address then reads about:blank), so it is
    // known by being the first new window; where it went is asked of the window itself.
    auto newWindow = [&]() -> std::optional<Opened> {
        std::lock_guard lock(m);
        if (pages.empty()) return std::nullopt;
        return pages.front();
    };
    ASSERT_TRUE(eventually([&] { return newWindow().has_value(); }, 60s)) << "no window opened";
    // A window opened before the watcher's five seconds of settling would never be watched.
    EXPECT_GE(newWindow()->at - loadedAt, 6s);

    // The service's way in: a context bound to the new window, then the script once the frame is there.
    auto window = cdp::targetContext(chrome.tab(), newWindow()->id);
    EXPECT_TRUE(eventually([&] {
        return cdp::evaluateString(window, "location.href").value_or("") == demo.url("/table/1?skin=role");
    }));
    EXPECT_TRUE(eventually([&] {
        auto frame = cdp::evaluateBool(window, "document.querySelector('iframe') !== null");
        return frame && *frame;
    }));
    EXPECT_TRUE(eventually([&] {
        auto items = cdp::evaluateRecords(window, std::string(reader::roadScript));
        std::string s;
        if (items)
            for (const auto& item : *items) s += item.at("text");
        return s == "BPBBPPBPB";
    }));
    cdp::cancel(window);
}

TEST(Lobby, TheSkinPickerOpensATableWithTheChosenScoreboard) {
    DemoProcess demo({"--interval", "3600", "--seed", "8"});
    reader::testing::TestBrowser chrome;
    std::mutex m;
    std::vector<std::string> opened;
    auto listening = cdp::listen(chrome.tab(), [&](const cdp::Event& e) {
        if (e.method != "Target.targetCreated" || e.params["targetInfo"].value("type", "") != "page") return;
        std::lock_guard lock(m);
        opened.push_back(e.params["targetInfo"].value("targetId", ""));
    });
    ASSERT_TRUE(listening);
    ASSERT_TRUE(cdp::navigate(chrome.tab(), demo.url("/?skin=role")));
    ASSERT_TRUE(eventually([&] { return cdp::evaluateBool(chrome.tab(), "document.querySelectorAll('.tile button').length > 1").value_or(false); }));

    // Every skin is offered, the site's own chosen at first.
    EXPECT_EQ(cdp::evaluateString(chrome.tab(), "[...document.querySelectorAll('#skin option')].map(o => o.value).join()")
                  .value_or(""),
              "main,coords,role,dots,canvas,discs,image,scrolled,scrolled-canvas");
    EXPECT_EQ(cdp::evaluateString(chrome.tab(), "document.getElementById('skin').value").value_or(""), "role");

    // The player picks the filled discs and opens the second table.
    ASSERT_TRUE(cdp::evaluate(chrome.tab(), "document.getElementById('skin').value = 'discs';"
                                            " document.querySelectorAll('.tile button')[1].click()"));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return !opened.empty();
    }));
    std::string id;
    {
        std::lock_guard lock(m);
        id = opened.front();
    }
    auto window = cdp::targetContext(chrome.tab(), id);
    EXPECT_TRUE(eventually([&] {
        return cdp::evaluateString(window, "location.href").value_or("") == demo.url("/table/2?skin=discs");
    })) << cdp::evaluateString(window, "location.href").value_or("");
    cdp::cancel(window);
}

// Width and height from a PNG file's header; zeros when it is not a PNG.
std::pair<int, int> pngSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (!in || head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return {0, 0};
    auto be32 = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    return {be32(16), be32(20)};
}

TEST(Screenshots, TheTableWindowAndTheLobbyRenderInChromium) {
    DemoProcess demo({"--interval", "3600", "--seed", "2026"});
    deal(demo, dealtShoe);
    auto program = cdp::findBrowser("");
    ASSERT_TRUE(program) << program.error().message;
    const std::filesystem::path shots = std::filesystem::path(std::getenv("ORVANE_BIN_DIR")).parent_path() /
                                        "demo-screenshots";
    std::filesystem::create_directories(shots);

    const std::pair<const char*, const char*> pages[] = {
        {"table-main.png", "/table/1"},
        {"table-dots.png", "/table/1?skin=dots"},
        {"lobby.png", "/"},
    };
    for (const auto& [name, target] : pages) {
        reader::testing::TempDir profile("demo-shot");
        const auto file = shots / name;
        std::filesystem::remove(file);
        // The shell's timeout ends a browser that hangs; the browser's own group is ended as well below.
        auto child = platform::startProcess(
            "/bin/sh",
            {"-c", "exec timeout 120 \"$0\" \"$@\"", program->string(), "--headless", "--no-sandbox", "--disable-gpu",
             "--disable-background-networking", "--disable-component-update", "--no-first-run",
             "--disable-dev-shm-usage", "--hide-scrollbars", "--force-prefers-reduced-motion",
             "--user-data-dir=" + profile.path().string(), "--window-size=1280,900", "--virtual-time-budget=3000",
             "--screenshot=" + file.string(), demo.url(target)},
            {.nullStdio = true, .newProcessGroup = true, .environment = {}});
        ASSERT_TRUE(child) << child.error().message;
        (void)platform::waitProcess(*child);
        (void)platform::terminateProcessGroup(child->pid);
        EXPECT_EQ(pngSize(file), std::make_pair(1280, 900)) << file;
        EXPECT_GT(std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0, 20000u) << file;
    }
}

} // namespace
} // namespace orvane::demo
