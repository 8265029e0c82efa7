// The real orvane reading every open table window of the demo site through a visible Chromium.

#include "reader/e2e_sandbox.hpp"

namespace orvane::reader {
namespace {

using namespace e2e;

// The road served for one table, as its Text letters.
std::string servedRoadOf(const std::string& id) {
    const json road = keyedGet("/api/svgdata?table=" + urlEncoded(id));
    if (!road.is_array()) return "not a road: " + road.dump();
    std::string out;
    for (const auto& record : road)
        out += record.value("Text", std::string("?"));
    return out;
}

json tableEntry(const json& list, const std::string& id) {
    if (list.is_array())
        for (const auto& t : list)
            if (t.value("id", std::string()) == id) return t;
    return nullptr;
}

// The window showing the table, found among the browser's targets by its address.
std::string windowOf(cdp::Connection& browser, const std::string& tableUrl) {
    std::stop_source never;
    auto reply = browser.call("Target.getTargets", json::object(), "", never.get_token(), 10s);
    if (!reply) return "";
    for (const auto& info : (*reply)["targetInfos"]) {
        const std::string url = info.value("url", std::string());
        if (info.value("type", std::string()) == "page" && url.substr(0, url.find('?')) == tableUrl)
            return info.value("targetId", std::string());
    }
    return "";
}

TEST(TablesEndToEnd, ModeAllReadsEveryOpenTableApartAndFollowsAClosedWindow) {
    Sandbox box;
    const std::uint16_t demoPort = box.startDemo({"--open-tables", "4"});
    const std::string site = "http://127.0.0.1:" + std::to_string(demoPort);
    // Each table has its own shoe so far; two are past the ten hands the strategies wait for.
    const std::vector<std::string> dealt = {"PBBPTPPBBPBPB", "BBBPBPPBBPBPPB", "PPBPB", "BPPPBBPBPBPBB"};
    for (std::size_t i = 0; i < dealt.size(); ++i)
        box.deal(static_cast<int>(i) + 1, dealt[i]);
    box.startOrvane(site + "/", {{"tables", "all"}});

    std::vector<std::string> ids, roads;
    for (int n = 1; n <= 4; ++n) {
        ids.push_back(site + "/table/" + std::to_string(n));
        roads.push_back(box.dealtRoad(n));
    }
    ASSERT_TRUE(eventually(
        [&] {
            const json list = keyedGet("/api/tables");
            return list.is_array() && list.size() == 4 &&
                   std::ranges::all_of(list, [](const json& t) { return t["hands"].get<int>() > 0; });
        },
        120s))
        << keyedGet("/api/tables").dump() << "\n"
        << box.log();

    // Each table's road is the one its own window shows.
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_TRUE(eventually([&] { return servedRoadOf(ids[i]) == roads[i]; }, 15s))
            << ids[i] << ": " << servedRoadOf(ids[i]);
    const json list = keyedGet("/api/tables");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const json entry = tableEntry(list, ids[i]);
        ASSERT_TRUE(entry.is_object()) << list.dump();
        EXPECT_EQ(entry["hands"], roads[i].size());
        EXPECT_EQ(entry["state"], "reading");
        EXPECT_TRUE(entry["lastHandAt"].is_number_integer());
        EXPECT_TRUE(entry["url"].get<std::string>().starts_with(ids[i] + "?")) << entry.dump();
        EXPECT_FALSE(entry["title"].get<std::string>().empty()) << entry.dump();
    }
    // The focus is on the newest window, the fourth table's: the routes without ?table= answer for it.
    EXPECT_EQ(tableEntry(list, ids[3])["focused"], true) << list.dump();
    EXPECT_EQ(httpRequest(8081, "GET", "/api/svgdata", {{"X-API-Key", apiKey}}).body,
              httpRequest(8081, "GET", "/api/svgdata?table=" + urlEncoded(ids[3]), {{"X-API-Key", apiKey}}).body);

    // No window is closed by the service: all four stay open, and new hands reach each table's road.
    auto browser = box.connectToBrowser();
    for (const auto& id : ids)
        EXPECT_FALSE(windowOf(*browser, id).empty()) << id;
    box.deal(2, "P");
    box.deal(3, "B");
    EXPECT_TRUE(eventually([&] { return servedRoadOf(ids[1]) == roads[1] + "P"; }, 15s)) << servedRoadOf(ids[1]);
    EXPECT_TRUE(eventually([&] { return servedRoadOf(ids[2]) == roads[2] + "B"; }, 15s)) << servedRoadOf(ids[2]);
    roads[1] += "P";
    roads[2] += "B";

    // The user closes the third table's window: its table is closed, the others go on being read.
    const std::string third = windowOf(*browser, ids[2]);
    ASSERT_FALSE(third.empty());
    std::stop_source never;
    ASSERT_TRUE(browser->call("Target.closeTarget", {{"targetId", third}}, "", never.get_token(), 10s));
    EXPECT_TRUE(box.waitForLine("[CRAWLER] 창 " + third + "이 닫혔습니다.")) << box.log();
    EXPECT_TRUE(box.waitForLine("[CRAWLER] 창 " + third + "의 감시 작업이 중단되었습니다.")) << box.log();
    EXPECT_TRUE(eventually([&] { return tableEntry(keyedGet("/api/tables"), ids[2])["state"] == "closed"; }, 10s))
        << keyedGet("/api/tables").dump();
    box.deal(1, "B");
    EXPECT_TRUE(eventually([&] { return servedRoadOf(ids[0]) == roads[0] + "B"; }, 15s)) << servedRoadOf(ids[0]);
    roads[0] += "B";
    EXPECT_EQ(servedRoadOf(ids[2]), roads[2]) << "a closed table keeps its last road";
    for (const std::size_t i : {0u, 1u, 3u})
        EXPECT_EQ(tableEntry(keyedGet("/api/tables"), ids[i])["state"], "reading") << ids[i];

    // The archive keeps each table's shoe apart: each table's record counts its own hands and turns,
    // and the lifetime figures are their sums, no turn counted twice.
    const auto scoredTurns = [](const std::string& road) { return road.size() > 10 ? road.size() - 10 : 0; };
    std::int64_t hands = 0, predictions = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        json stats;
        const std::size_t turns = scoredTurns(roads[i]);
        EXPECT_TRUE(eventually(
            [&] {
                stats = keyedGet("/api/stats?table=" + urlEncoded(ids[i]));
                return stats.is_object() && stats["hands"] == roads[i].size() &&
                       stats["strategies"][0]["predictions"] == turns;
            },
            20s))
            << ids[i] << ": " << stats.dump();
        EXPECT_EQ(stats["shoes"], 1) << ids[i];
        hands += static_cast<std::int64_t>(roads[i].size());
        predictions += static_cast<std::int64_t>(turns);
    }
    const json lifetime = keyedGet("/api/stats");
    EXPECT_EQ(lifetime["shoes"], 4) << lifetime.dump();
    EXPECT_EQ(lifetime["hands"], hands);
    EXPECT_EQ(lifetime["strategies"][0]["predictions"], predictions);
    EXPECT_EQ(keyedGet("/api/stats?shoe=current&table=" + urlEncoded(ids[1]))["hands"], roads[1].size());
}

} // namespace
} // namespace orvane::reader
