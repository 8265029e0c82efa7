// The real orvane program reading the demo table through a visible Chromium (on the test's X server).

#include "reader/e2e_sandbox.hpp"
#include "roads/derived_roads.hpp"
#include "shell/served_predictions.hpp"
#include "shell/test_client.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::reader {
namespace {

using namespace e2e;

TEST(ReaderEndToEnd, ReadsTheNewestTableWindowAndKeepsTheRoadWhenTheBrowserGoes) {
    Sandbox box;
    std::uint16_t demoPort = box.startDemo();
    const std::string site = "http://127.0.0.1:" + std::to_string(demoPort);
    box.deal(1, "PBBPTPPB");
    box.deal(2, "BBBPB");
    int orvane = box.startOrvane(site + "/?autoopen=1");

    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬 실행 시도 중...")) << box.log();
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 60s)) << box.log();
    // The browser shows its window and keeps quiet.
    auto browserProcesses = processesMentioning((box.dir / "tmp" / "orvane-chrome-").string());
    ASSERT_FALSE(browserProcesses.empty());
    std::string browserCmdline = commandLineOf(browserProcesses.front());
    EXPECT_NE(browserCmdline.find("--mute-audio"), std::string::npos);
    EXPECT_EQ(browserCmdline.find("--headless"), std::string::npos);

    // The lobby opens the first table in a window of its own.
    std::string first = box.waitForMatch(R"(\[CRAWLER\] 새로운 창 감지: .* \(Target ID: (\w+)\))");
    ASSERT_FALSE(first.empty()) << box.log();
    auto detected = std::chrono::steady_clock::now();
    const std::string table1 = box.dealtRoad(1);
    ASSERT_EQ(table1, "PBBPPPB");
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == table1; }, 30s)) << box.servedRoad() << "\n" << box.log();
    std::cout << "road served " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - detected).count()
              << " ms after the window was seen\n";
    EXPECT_TRUE(box.hasLine("[CRAWLER] [" + first + "] iframe 탐색 성공")) << box.log();
    EXPECT_TRUE(box.hasLine("창 " + first + "의 iframe 프레임 ID: roadFrame")) << box.log();
    EXPECT_TRUE(box.hasLine("[SESSION] First data received, considering it a new session. New data count: 7"));
    EXPECT_FALSE(box.waitForMatch("(창 " + first + "에서 좌표 클릭 준비: \\(x: \\d+\\.\\d{6}, y: \\d+\\.\\d{6}\\))", 5s)
                     .empty())
        << box.log();

    EXPECT_TRUE(box.hasLine("[CRAWLER] [" + first + "] New data found! Count: 0 → 7 | Pipeline: MainBoard"))
        << box.log();

    // A new hand reaches the road within the next passes.
    box.deal(1, "B");
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == table1 + "B"; }, 15s)) << box.servedRoad();
    EXPECT_TRUE(box.waitForLine("[SVG_UPDATE] New game result: Banker (Type: banker)")) << box.log();
    EXPECT_TRUE(box.hasLine("[CRAWLER] [" + first + "] New data found! Count: 7 → 8 | Pipeline: MainBoard"));
    auto lines = box.logLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.starts_with("창 " + first + "에서 좌표 클릭 준비"); }),
              1);

    // A new shoe: the road starts again and the session is reset.
    box.demo("POST", "/control/shoe?table=1");
    box.deal(1, "PB");
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == "PB"; }, 15s)) << box.servedRoad();
    EXPECT_TRUE(box.waitForLine("[SESSION] Data count drastically decreased from 8 to 2, considering it a new session."))
        << box.log();
    EXPECT_TRUE(box.hasLine("[SESSION] New game session detected, clearing svgDataList and master history."));

    // The user opens a second table: the first window is closed and the second one read.
    auto browser = box.connectToBrowser();
    std::string second = createWindow(*browser, site + "/table/2");
    ASSERT_TRUE(box.waitForLine("기존 창 " + first + "의 감시 작업을 중단합니다.")) << box.log();
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 창 " + first + "의 감시 작업이 중단되었습니다.")) << box.log();
    EXPECT_TRUE(eventually([&] { return !targetOpen(*browser, first); }, 10s));
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == "BBBPB"; }, 15s)) << box.servedRoad();

    // A window without a frame is watched but never read; the road stays as it was.
    std::string blank = createWindow(*browser, "about:blank");
    ASSERT_TRUE(box.waitForLine("[CRAWLER] [" + blank + "] iframe 탐색 실패")) << box.log();
    ASSERT_TRUE(box.waitForLine("[CRAWLER] 창 " + second + "의 감시 작업이 중단되었습니다.")) << box.log();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(box.servedRoad(), "BBBPB");
    EXPECT_FALSE(box.hasLine("[CRAWLER] [" + blank + "] iframe 탐색 성공"));

    // The user closes the browser: the service goes on serving the last road.
    for (int pid : processesMentioning((box.dir / "tmp" / "orvane-chrome-").string())) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(box.waitExit(orvane, 1ms), -1000) << box.log();
    EXPECT_EQ(box.servedRoad(), "BBBPB");
}

// What the demo table draws under its Big road, what the service derives from the road it read off
// that page, and what the road rules give for the dealt hands are the same roads.
TEST(ReaderEndToEnd, ServedDerivedRoadsAreTheOnesTheTableDraws) {
    Sandbox box;
    std::uint16_t demoPort = box.startDemo();
    // Runs past six rows, ties, alternating stretches and a side repeated.
    box.deal(1, "BBBBBBBBPTPBPBPPPBBTBPPPPPPPBBPBPPBBBTPBPB");
    box.startOrvane("http://127.0.0.1:" + std::to_string(demoPort) + "/?autoopen=1");
    const std::string road = box.dealtRoad(1);
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == road; }, 90s)) << box.servedRoad() << "\n" << box.log();

    auto reply = httpRequest(8081, "GET", "/api/roads", {{"X-API-Key", apiKey}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const json served = json::parse(reply.body);
    const json table = box.demo("GET", "/api/tables/1");
    const std::pair<const char*, const char*> keys[] = {
        {"bigEye", "bigEyeBoy"}, {"small", "smallRoad"}, {"cockroach", "cockroachPig"}};
    for (const auto& [drawnKey, servedKey] : keys) {
        json drawn = json::array();
        for (const auto& cell : table[drawnKey]) drawn.push_back(cell["red"].get<bool>() ? "red" : "blue");
        EXPECT_FALSE(drawn.empty()) << drawnKey;
        EXPECT_EQ(served[servedKey], drawn) << servedKey;
    }

    const auto derived = roads::derivedRoads(roads::bigRoad(table["outcomes"].get<std::string>()));
    json next = json::object();
    for (std::size_t i = 0; i < roads::derivedRoadKinds.size(); ++i) {
        const std::string key(roads::derivedRoadKey(roads::derivedRoadKinds[i]));
        const auto name = [](const std::optional<roads::Mark>& m) {
            return m ? json(std::string(roads::markName(*m))) : json(nullptr);
        };
        next["Banker"][key] = name(derived.afterBanker[i]);
        next["Player"][key] = name(derived.afterPlayer[i]);
    }
    EXPECT_EQ(served["next"], next);

    // The tie marks drawn on the road reach the service beside it (taken on the pass after the road,
    // once it stands still): as many ties as the table counts, each on the cell of the hand it
    // followed, and the reading is fresh.
    test::HttpReply readingReply;
    json reading;
    eventually(
        [&] {
            readingReply = httpRequest(8081, "GET", "/api/reading", {{"X-API-Key", apiKey}});
            reading = readingReply.status == 200 ? json::parse(readingReply.body) : json();
            return readingReply.status == 200 && reading["ties"] == table["counts"]["tie"];
        },
        10s);
    ASSERT_EQ(readingReply.status, 200) << readingReply.body;
    EXPECT_EQ(reading["ties"], table["counts"]["tie"]) << readingReply.body;
    json drawnTies = json::array();
    for (const auto& c : table["bigRoad"]["cells"]) {
        const int ties = c["ties"].get<int>();
        if (ties > 0)
            drawnTies.push_back({{"DataX", std::to_string(c["x"].get<int>())},
                                 {"DataY", std::to_string(c["y"].get<int>())}, {"Count", ties}});
    }
    EXPECT_EQ(reading["tieMarks"], drawnTies);
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(reading["lastReadAt"].is_number_integer()) << readingReply.body;
    EXPECT_LE(nowMs - reading["lastReadAt"].get<std::int64_t>(), 3000);
}

// A shoe dealt hand by hand on the demo table and read through the browser: what /api/predict served
// for each hand before it was dealt is, for every strategy, what the archive keeps for that hand, and
// /api/stats counts a hand as soon as /api/predict shows it scored.
TEST(ReaderEndToEnd, EveryServedPredictionOfALiveShoeIsArchivedAndCountedAtOnce) {
    Sandbox box;
    std::uint16_t demoPort = box.startDemo();
    const std::string opening = "PBBPBPPBBP"; // the ten hands the strategies wait for
    const std::string dealing = "BBPBPPPBBPBPBBP";
    box.deal(1, opening);
    box.startOrvane("http://127.0.0.1:" + std::to_string(demoPort) + "/?autoopen=1");
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == opening; }, 90s)) << box.servedRoad() << "\n" << box.log();

    const auto get = [&](const std::string& target) {
        auto reply = httpRequest(8081, "GET", target, {{"X-API-Key", apiKey}});
        return reply.status == 200 ? json::parse(reply.body, nullptr, false) : json();
    };
    const auto newestScoredTurn = [](const json& predict) {
        std::int64_t newest = 0;
        for (const auto& h : predict.value("history", json::array())) newest = std::max(newest, h["turn"].get<std::int64_t>());
        return newest;
    };
    std::map<std::int64_t, json> served; // turn → nextPredictions shown before that hand was dealt
    json predict;
    ASSERT_TRUE(eventually([&] {
        predict = get("/api/predict");
        return predict.is_object() && !predict["nextPredictions"].empty();
    }, 30s)) << predict.dump();
    served[std::int64_t(opening.size()) + 1] = predict["nextPredictions"];

    std::string road = opening;
    for (char hand : dealing) {
        box.deal(1, std::string(1, hand));
        road += hand;
        const auto turn = std::int64_t(road.size());
        ASSERT_TRUE(eventually([&] {
            predict = get("/api/predict");
            return predict.is_object() && newestScoredTurn(predict) == turn;
        }, 30s)) << "turn " << turn << ": " << predict.dump() << "\n" << box.log();
        const json stats = get("/api/stats");
        ASSERT_TRUE(stats.is_object());
        EXPECT_EQ(stats["strategies"][0]["predictions"], turn - std::int64_t(opening.size())) << "turn " << turn;
        served[turn + 1] = predict["nextPredictions"];
    }
    EXPECT_EQ(box.servedRoad(), road);

    json exported;
    ASSERT_TRUE(eventually([&] {
        exported = get("/api/export?format=json");
        return exported.is_array() && exported.size() == 1 &&
               exported[0]["outcomes"].get<std::string>().size() == road.size();
    }, 10s)) << exported.dump();
    archive_testing::expectArchivedAsServed(exported[0], served, dealing.size());
    // Turn t is the t-th hand of the road.
    for (const auto& row : exported[0]["predictions"]) {
        const auto turn = row["turn"].get<std::size_t>();
        EXPECT_EQ(row["actual"], road[turn - 1] == 'P' ? "Player" : "Banker") << "turn " << turn;
    }
}

TEST(ReaderEndToEnd, AnUnreachableStartPageEndsTheService) {
    Sandbox box;
    int orvane = box.startOrvane("http://nonexistent.invalid/");
    EXPECT_EQ(box.waitExit(orvane, 90s), 1) << box.log();
    auto lines = box.logLines();
    auto tried = std::find(lines.begin(), lines.end(), "[CRAWLER] 크롬 실행 시도 중...");
    ASSERT_NE(tried, lines.end()) << box.log();
    // The browser's own words: the name does not resolve, or, on a machine (or in a test's network
    // namespace) with loopback only, there is no network to ask.
    EXPECT_TRUE(std::any_of(tried, lines.end(), [](const std::string& line) {
        return line == "[CRAWLER] 크롬 실행 실패: page load error net::ERR_NAME_NOT_RESOLVED" ||
               line == "[CRAWLER] 크롬 실행 실패: page load error net::ERR_INTERNET_DISCONNECTED";
    })) << box.log();
    // The browser of a failed start does not outlive it.
    EXPECT_TRUE(eventually([&] { return processesMentioning((box.dir / "tmp").string()).empty(); }, 10s));
}

// However the service ends, the browser ends with it and leaves nothing in the temporary folder: not
// its profile, and not the folder of its single-instance socket.
TEST(ReaderEndToEnd, EveryStopEndsTheBrowserAndRemovesItsFolders) {
    struct Stop {
        const char* name;
        std::function<void(Sandbox&, int orvane)> apply;
    };
    const Stop stops[] = {
        {"terminate", [](Sandbox&, int orvane) { ::kill(orvane, SIGTERM); }},
        {"hangup", [](Sandbox&, int orvane) { ::kill(orvane, SIGHUP); }},
        {"the client ends",
         [](Sandbox& box, int) {
             for (int pid : processesMentioning((box.dir / "bin" / "tivra").string())) ::kill(pid, SIGKILL);
         }},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        Sandbox box;
        std::uint16_t demoPort = box.startDemo();
        int orvane = box.startOrvane("http://127.0.0.1:" + std::to_string(demoPort) + "/");
        ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 60s)) << box.log();
        ASSERT_TRUE(eventually([&] { return !processesMentioning((box.dir / "bin" / "tivra").string()).empty(); }, 30s))
            << box.log();
        stop.apply(box, orvane);
        EXPECT_EQ(box.waitExit(orvane, 30s), 0) << box.log();
        EXPECT_TRUE(processesMentioning((box.dir / "tmp").string()).empty());
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(box.dir / "tmp"))
            left.push_back(entry.path().lexically_relative(box.dir / "tmp").string());
        EXPECT_EQ(left, std::vector<std::string>{"orvane-" + std::to_string(::getuid())}) << box.log();
    }
}


// The targets of a type that the browser has now, as their URLs.
std::vector<std::string> targetUrls(cdp::Connection& browser, const std::string& type) {
    std::stop_source never;
    std::vector<std::string> out;
    auto reply = browser.call("Target.getTargets", json::object(), "", never.get_token(), 10s);
    if (!reply) return out;
    for (const auto& info : (*reply)["targetInfos"])
        if (info.value("type", std::string()) == type) out.push_back(info.value("url", std::string()));
    return out;
}

// Runs an expression in a window's top document, as the user's own page script would.
void runInWindow(cdp::Connection& browser, const std::string& targetId, const std::string& expression) {
    std::stop_source never;
    auto attached = browser.call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, "",
                                 never.get_token(), 10s);
    if (!attached) throw std::runtime_error("attach: " + attached.error().message);
    const std::string session = (*attached)["sessionId"];
    auto done = browser.call("Runtime.evaluate", {{"expression", expression}}, session, never.get_token(), 10s);
    if (!done) throw std::runtime_error("evaluate: " + done.error().message);
    (void)browser.call("Target.detachFromTarget", {{"sessionId", session}}, "", never.get_token(), 10s);
}

std::size_t linesStartingWith(const Sandbox& box, const std::string& head) {
    auto lines = box.logLines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(head); }));
}

// Where game sites put the road: a frame of another site (its own process), a frame of the same host
// on another port (same process, other origin), and a launcher frame of a second site holding the
// game's frame of a third.
struct FrameLayoutCase {
    const char* name;
    std::vector<std::string> demoArgs;
    const char* layout;
    bool outOfProcess;
};

void PrintTo(const FrameLayoutCase& c, std::ostream* out) { *out << c.name; }

class ReaderFrames : public ::testing::TestWithParam<FrameLayoutCase> {};

TEST_P(ReaderFrames, ReadsTheRoadFromTheGameFrameAndFollowsItToAnotherGame) {
    const FrameLayoutCase& c = GetParam();
    const bool nested = std::string(c.layout) == "nested";
    Sandbox box;
    const std::uint16_t demoPort = box.startDemo(c.demoArgs);
    const std::string site = "http://127.0.0.1:" + std::to_string(demoPort);
    const std::string game = box.demoOrigin("Game frames");
    box.deal(1, "PBBPTPPB");
    box.deal(2, "BBPBBBTP");
    box.startOrvane(site + "/?autoopen=1&frame=" + c.layout);

    const std::string window = box.waitForMatch(R"(\[CRAWLER\] 새로운 창 감지: .* \(Target ID: (\w+)\))", 60s);
    ASSERT_FALSE(window.empty()) << box.log();
    const std::string table1 = box.dealtRoad(1);
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == table1; }, 30s)) << box.servedRoad() << "\n" << box.log();
    const std::string frameLine = "[CRAWLER] [" + window + "] 대길표 프레임: ";
    EXPECT_TRUE(box.hasLine(frameLine + game + "/table/1/road")) << box.log();
    EXPECT_TRUE(box.hasLine("[CRAWLER] [" + window + "] iframe 탐색 성공")) << box.log();

    auto browser = box.connectToBrowser();
    const auto frames = targetUrls(*browser, "iframe");
    const std::string roadUrl = game + "/table/1/road?skin=main";
    EXPECT_EQ(std::count(frames.begin(), frames.end(), roadUrl), c.outOfProcess ? 1 : 0) << ::testing::PrintToString(frames);
    if (nested) {
        const std::string launcher = box.demoOrigin("Launcher frames") + "/table/1/launcher?skin=main";
        EXPECT_EQ(std::count(frames.begin(), frames.end(), launcher), 1) << ::testing::PrintToString(frames);
    }

    // A new hand reaches the served road. How soon is a benchmark's figure, not this test's: on a
    // loaded machine a check of seconds fails for the load, not for the reader.
    box.deal(1, "B");
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == table1 + "B"; }, 10s)) << box.servedRoad();
    EXPECT_EQ(linesStartingWith(box, frameLine), 1u) << box.log();

    // The page moves its game frame to another table in the middle of the shoe.
    const std::string other = nested ? box.demoOrigin("Launcher frames") + "/table/2/launcher?skin=main"
                                     : game + "/table/2/road?skin=main";
    runInWindow(*browser, window, "document.getElementById('roadFrame').src = " + json(other).dump());
    const std::string table2 = box.dealtRoad(2);
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == table2; }, 15s)) << box.servedRoad() << "\n" << box.log();
    EXPECT_TRUE(box.waitForLine(frameLine + game + "/table/2/road", 5s)) << box.log();
    box.deal(2, "P");
    ASSERT_TRUE(eventually([&] { return box.servedRoad() == table2 + "P"; }, 10s)) << box.servedRoad();
    EXPECT_EQ(linesStartingWith(box, frameLine), 2u) << box.log();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReaderFrames,
    ::testing::Values(FrameLayoutCase{"OtherSite", {"--game-origin", "http://127.0.0.2:0"}, "game", true},
                      FrameLayoutCase{"SameHostOtherPort", {"--game-origin", "http://127.0.0.1:0"}, "game", false},
                      FrameLayoutCase{"NestedAcrossThreeSites",
                                      {"--game-origin", "http://127.0.0.3:0", "--launcher-origin", "http://127.0.0.2:0"},
                                      "nested", true}),
    [](const ::testing::TestParamInfo<FrameLayoutCase>& info) { return std::string(info.param.name); });

// The demo's table 1 with a shoe under way, orvane started on the demo's lobby, and a window of a
// fixture page that holds the table's scoreboard in a frame of the game origin.
struct FixtureTable {
    Sandbox box;
    testing::FixtureSite fixtures{testing::testdataDir()};
    std::string game; // the origin the scoreboard frame comes from
    std::shared_ptr<cdp::Connection> browser;
    std::string window;

    // Opens the window and waits until its road is served, for at most `limit`.
    void open(const std::string& page, const std::string& gameOrigin, std::chrono::milliseconds limit) {
        const std::uint16_t demoPort = box.startDemo({"--game-origin", gameOrigin});
        game = box.demoOrigin("Game frames");
        box.deal(1, "PBBPTPPBB");
        box.startOrvane("http://127.0.0.1:" + std::to_string(demoPort) + "/");
        ASSERT_TRUE(box.waitForLine("[CRAWLER] 크롬이 정상적으로 실행되었습니다.", 60s)) << box.log();
        browser = box.connectToBrowser();
        window = createWindow(*browser, fixtures.url(page + "?game=" + game));
        const std::string table1 = box.dealtRoad(1);
        ASSERT_TRUE(eventually([&] { return box.servedRoad() == table1; }, limit)) << box.servedRoad() << "\n" << box.log();
    }

    // Deals the hands one by one, each served within `limit` before the next is dealt.
    void dealEach(const std::vector<std::string>& hands, std::chrono::milliseconds limit) {
        for (const std::string& hand : hands) {
            const std::string before = box.servedRoad();
            box.deal(1, hand);
            ASSERT_TRUE(eventually([&] { return box.servedRoad() == before + hand; }, limit))
                << box.servedRoad() << "\n" << box.log();
        }
    }

    std::string frameLine() const { return "[CRAWLER] [" + window + "] 대길표 프레임: " + game + "/table/1/road"; }
};

// Frames before the scoreboard that never answer, whose road cannot be taken and whose scripts throw,
// and that come and go all the time: the scoreboard is read all the same, hand by hand.
TEST(ReaderEndToEnd, HostileFramesDoNotStopTheReadingOfTheGameFrame) {
    FixtureTable table;
    ASSERT_NO_FATAL_FAILURE(table.open("hostile_frames.html", "http://127.0.0.2:0", 30s));
    // Under load the game frame may answer only after the window's pixels have given the road; its
    // road takes over as soon as it does.
    EXPECT_TRUE(table.box.waitForLine(table.frameLine())) << table.box.log();
    const auto frames = targetUrls(*table.browser, "iframe");
    EXPECT_EQ(std::count(frames.begin(), frames.end(), table.fixtures.url("hanging_frame.html", "localhost")), 1)
        << ::testing::PrintToString(frames);
    ASSERT_NO_FATAL_FAILURE(table.dealEach({"B", "P", "P"}, 10s));
    EXPECT_EQ(table.box.servedRoad(), table.box.dealtRoad(1));
}

} // namespace
} // namespace orvane::reader
