// Several tables over real HTTP: the list, ?table= on every road route, each table's record in the
// archive, and the mode setting kept in the settings file.
#include "archive_fixture.hpp"

#include "reader/tables.hpp"
#include "settings/settings.hpp"
#include "shell/road_routes.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvane::archive_testing {
namespace {

// A table's id is its address without the query: SetUp opens the first table with "?skin=dark",
// and the list must still give this id.
const std::string tableA = "http://127.0.0.1:8090/table/1";
const std::string tableB = "http://127.0.0.1:8090/table/2";

// Percent-encodes an id for use as a query value. The loop variable is unsigned because isalnum is
// undefined for negative values, which a plain char may hold for bytes above 127.
std::string encoded(const std::string& id) {
    std::string out;
    for (unsigned char c : id) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_')
            out += static_cast<char>(c);
        else {
            // Room for the percent sign, two hex digits and the terminating zero; a colon, for
            // example, becomes %3A.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Adds two open tables and a settings file of its own to the archive fixture. The first table is
// the older window and the second the newer, so requests that name no table are answered for the
// second once it has a road.
class TablesRoutes : public ArchiveRoutes {
protected:
    void SetUp() override {
        ArchiveRoutes::SetUp();
        // The settings file sits beside the archive file, and the environment variable points the
        // settings code at it. SetUp does not create it; the tests that need content write it
        // themselves.
        settingsFile = file.parent_path() / "settings.json";
        ::setenv("ORVANE_SETTINGS", settingsFile.c_str(), 1);
        // No window read in mode "newest" before: the main table is not named.
        road::resetForTests();
        // The mode is set before the windows are opened, because the tests need both to be read as
        // separate tables.
        road::setTablesMode(road::TablesMode::All);
        a = road::tableForNewWindow();
        b = road::tableForNewWindow();
        road::setRoadSource(*a, tableA + "?skin=dark", "Baccarat 1");
        road::setRoadSource(*b, tableB, "Baccarat 2");
    }
    void TearDown() override {
        ::unsetenv("ORVANE_SETTINGS");
        // The variable is removed first, so that later tests in the same process do not pick up
        // this file.
        ArchiveRoutes::TearDown();
    }

    // Gives the whole reply, for checks on the status, the headers or the exact bytes; get() is
    // for answers read as JSON.
    test::HttpReply keyed(const std::string& method, const std::string& target, const std::string& body = {}) {
        return httpRequest(server->port(), method, target, {{"X-API-Key", key}}, body);
    }

    // Reads a table's road and asks for its predictions, as the periodic driver would.
    nlohmann::json readAndPredictOn(road::Table& table, const std::string& id, const std::string& letters) {
        // The road is published before the prediction is asked for, and the flush comes last so
        // that the archive routes can be checked right after the call. The letters must be enough
        // for a prediction: a road of three hands gets a plain text refusal with no history in it.
        road::updateSvgData(table, makeRoad(letters));
        auto answer = get("/api/predict?table=" + encoded(id));
        archive::flushArchive();
        return answer["history"];
    }

    // Returns the exact bytes, so that a comparison also catches changes in spacing or member
    // order. A missing file gives an empty string.
    std::string fileText() {
        std::ifstream in(settingsFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path settingsFile;
    road::TablePtr a, b;
};

TEST_F(TablesRoutes, ListAndEveryRoadRouteAnswerForTheNamedTable) {
    // Only the first table gets a reading with tie marks, 2 + 1 = 3 ties. The second gets a road
    // alone, so its ties and its last reading time must be null.
    road::recordReading(*a, std::chrono::system_clock::now(), {{"1", "0", 2}, {"3", "0", 1}});
    road::updateSvgData(*a, makeRoad("PBBPBPPBBBPB"));
    road::updateSvgData(*b, makeRoad("BBP"));

    auto list = get("/api/tables");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], tableA);
    EXPECT_EQ(list[0]["url"], tableA + "?skin=dark");
    EXPECT_EQ(list[0]["title"], "Baccarat 1");
    EXPECT_EQ(list[0]["hands"], 12);
    EXPECT_EQ(list[0]["ties"], 3);
    EXPECT_EQ(list[0]["state"], "reading");
    EXPECT_EQ(list[0]["focused"], false);
    EXPECT_EQ(list[1]["id"], tableB);
    EXPECT_EQ(list[1]["hands"], 3);
    EXPECT_EQ(list[1]["ties"], nullptr) << "its tie marks not read";
    EXPECT_EQ(list[1]["focused"], true) << "the newest window with a road";
    EXPECT_TRUE(list[1]["lastHandAt"].is_number_integer());

    // Without ?table= the focused table, byte for byte as the table's own answer.
    const auto focused = keyed("GET", "/api/svgdata");
    EXPECT_EQ(focused.body, road::toJson(*road::publishedRoad(*b)) + "\n");
    EXPECT_EQ(keyed("GET", "/api/svgdata?table=" + encoded(tableB)).body, focused.body);
    // The expected body is built from the letters, not taken from the service, so an answer for
    // the wrong table cannot match.
    EXPECT_EQ(keyed("GET", "/api/svgdata?table=" + encoded(tableA)).body,
              road::toJson(makeRoad("PBBPBPPBBBPB")) + "\n");
    EXPECT_EQ(keyed("GET", "/api/roads?table=" + encoded(tableA)).body,
              keyed("GET", "/api/roads?table=" + encoded(tableA)).body);
    // Shows that the named table is really used: the answer must differ from the one for the
    // focused table.
    EXPECT_NE(keyed("GET", "/api/roads?table=" + encoded(tableA)).body, keyed("GET", "/api/roads").body);
    // Three hands are too few for a prediction while the other table's twelve are enough, so each
    // answer must rest on the named table's own road.
    EXPECT_EQ(keyed("GET", "/api/predict?table=" + encoded(tableB)).body, "Insufficient data for prediction\n");
    EXPECT_EQ(keyed("GET", "/api/predict?table=" + encoded(tableA)).status, 200);
    EXPECT_EQ(get("/api/reading?table=" + encoded(tableA))["ties"], 3) << "its own reading";
    EXPECT_EQ(get("/api/reading?table=" + encoded(tableB))["lastReadAt"], nullptr);
    // This page is fetched without a key, unlike the /api routes.
    const auto page = httpRequest(server->port(), "GET", "/?table=" + encoded(tableA));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, shell::renderTablePage(makeRoad("PBBPBPPBBBPB")));

    // An id no table has, on every route that takes one.
    for (const char* target : {"/api/svgdata", "/api/roads", "/api/reading", "/api/predict", "/api/stats", "/"}) {
        // The "#" has to be encoded as %23; sent bare it would begin a fragment and not be part of
        // the id.
        auto reply = keyed("GET", std::string(target) + "?table=" + encoded(tableA + "#7"));
        EXPECT_EQ(reply.status, 404) << target;
        EXPECT_EQ(reply.body, "No table has this id\n") << target;
        EXPECT_EQ(reply.headers.value("Content-Type"), "text/plain; charset=utf-8");
    }
    // A query that cannot be read is refused only when it tries to name a table.
    EXPECT_EQ(keyed("GET", "/api/svgdata?x=%zz").body, focused.body);
    // "%zz" is no valid escape. Here it stands in the value of table, so falling back to the
    // focused table would hide the mistake.
    const auto unreadable = keyed("GET", "/api/svgdata?table=%zz");
    EXPECT_EQ(unreadable.status, 400);
    EXPECT_EQ(unreadable.body, "The query cannot be read\n");
    // The list is keyed like the road.
    auto refused = httpRequest(server->port(), "GET", "/api/tables");
    EXPECT_EQ(refused.status, 401);
    // Only the start of the line is compared, because the client's port after the address differs
    // from run to run.
    EXPECT_TRUE(std::ranges::any_of(logs.lines(), [](const std::string& line) {
        return line.starts_with("[AUTH] 테이블 목록 API 키 검증 실패 - Method: GET, Path: /api/tables, IP: 127.0.0.1:");
    }));
}

TEST_F(TablesRoutes, EachTableKeepsItsOwnShoesAndRecord) {
    const std::string lettersA = shoeA.substr(0, 16);
    // Taken whole, where the other table's letters are cut to 16. The last pass below reaches n =
    // 16, and the checks on hands and banker need that to be the entire string.
    const std::string lettersB = shoeB;
    nlohmann::json historyA, historyB;
    // The two tables deal in turn; each hand is scored once, on its own table.
    for (std::size_t n = 11; n <= 16; ++n) {
        // Each pass adds one hand per table, from 11 to 16. The history is overwritten each time
        // because the last answer holds all the records scored so far, and the tallies are made
        // from that one.
        historyA = readAndPredictOn(*a, tableA, lettersA.substr(0, n));
        historyB = readAndPredictOn(*b, tableB, lettersB.substr(0, n));
    }
    const auto talliesA = talliesOf(historyA);
    const auto talliesB = talliesOf(historyB);
    ASSERT_FALSE(talliesA.empty());

    auto statsA = get("/api/stats?table=" + encoded(tableA));
    auto statsB = get("/api/stats?table=" + encoded(tableB));
    // Without a table these totals cover both tables, 16 + 16 = 32 hands in 2 shoes. That differs
    // from the road routes and from shoe=current, where a missing name means the focused table.
    auto lifetime = get("/api/stats");
    EXPECT_EQ(statsA["shoes"], 1);
    EXPECT_EQ(statsA["hands"], 16);
    EXPECT_EQ(statsA["player"], count(lettersA, 'P'));
    EXPECT_EQ(statsB["hands"], 16);
    EXPECT_EQ(statsB["banker"], count(lettersB, 'B'));
    EXPECT_EQ(lifetime["shoes"], 2);
    EXPECT_EQ(lifetime["hands"], 32);
    for (std::size_t i = 0; i < statsA["strategies"].size(); ++i) {
        // get returns a temporary string; binding it to a const reference keeps it alive for the
        // whole loop body.
        const auto& name = statsA["strategies"][i]["strategy"].get<std::string>();
        EXPECT_EQ(statsA["strategies"][i]["predictions"], talliesA.at(name).predictions) << name;
        EXPECT_EQ(statsB["strategies"][i]["predictions"], talliesB.at(name).predictions) << name;
        EXPECT_EQ(lifetime["strategies"][i]["predictions"],
                  talliesA.at(name).predictions + talliesB.at(name).predictions)
            << "no turn counted twice across tables: " << name;
        EXPECT_EQ(lifetime["strategies"][i]["hits"], talliesA.at(name).hits + talliesB.at(name).hits) << name;
    }
    // The current shoe of a named table, and of the focused one (B, the newer window) without a name.
    EXPECT_EQ(get("/api/stats?shoe=current&table=" + encoded(tableA))["hands"], 16);
    EXPECT_EQ(get("/api/stats?shoe=current")["banker"], count(lettersB, 'B'));
}

TEST_F(TablesRoutes, ModeSettingIsReadAndKeptInTheSettingsFile) {
    // SetUp left the mode at All, so it is set back here to let the PUT below make a visible
    // change.
    road::setTablesMode(road::TablesMode::Newest);
    {
        std::ofstream out(settingsFile);
        // The file starts with other members and none for tables, to show that storing the mode
        // keeps what is already there.
        out << "{\n  \"apiKey\": \"keep-me-keep-me-keep\",\n  \"startUrl\": \"http://example.test/\"\n}\n";
    }
    // The file holds a key, so it is made readable and writable by its owner alone before the
    // service uses it.
    fs::permissions(settingsFile, fs::perms::owner_read | fs::perms::owner_write);
    auto got = keyed("GET", "/api/settings/tables");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "{\"tables\":\"newest\"}\n");

    auto put = keyed("PUT", "/api/settings/tables", R"({"tables":"all"})");
    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(put.body, "{\"tables\":\"all\"}\n");
    EXPECT_EQ(road::tablesMode(), road::TablesMode::All);
    // The comparison is byte for byte: the older members keep their order and indentation, and the
    // new one is added at the end.
    EXPECT_EQ(fileText(), "{\n  \"apiKey\": \"keep-me-keep-me-keep\",\n  \"startUrl\": \"http://example.test/\",\n"
                          "  \"tables\": \"all\"\n}\n");
    // Loading the file again shows that the written text is also valid to the settings reader, not
    // just equal to the expected string.
    auto loaded = settings::loadSettings();
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->tables, "all");
    EXPECT_TRUE(logs.contains("[SETTINGS] 테이블 읽기: all"));

    // Bad bodies change nothing.
    const std::string before = fileText();
    // These cover an empty body, a bare word, an unknown mode, a wrong type, an array, an extra
    // member beside a valid one, and an object cut off before its closing brace.
    for (const char* body : {"", "all", R"({"tables":"every"})", R"({"tables":1})", R"(["all"])",
                             R"({"tables":"newest","x":1})", R"({"tables":"newest")"}) {
        auto reply = keyed("PUT", "/api/settings/tables", body);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_EQ(reply.body, "The body must be {\"tables\":\"newest\"} or {\"tables\":\"all\"}\n") << body;
    }
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(road::tablesMode(), road::TablesMode::All);

    // Keyed, and only GET and PUT.
    auto unkeyed = httpRequest(server->port(), "PUT", "/api/settings/tables", {}, R"({"tables":"newest"})");
    EXPECT_EQ(unkeyed.status, 401);
    EXPECT_EQ(road::tablesMode(), road::TablesMode::All);
    auto posted = keyed("POST", "/api/settings/tables", R"({"tables":"newest"})");
    EXPECT_EQ(posted.status, 405);
    EXPECT_EQ(posted.headers.value("Allow"), "GET, PUT");

    // A valid request still works after all the refusals, and takes the mode back from All to
    // Newest.
    EXPECT_EQ(keyed("PUT", "/api/settings/tables", R"({"tables":"newest"})").status, 200);
    EXPECT_EQ(road::tablesMode(), road::TablesMode::Newest);
}

TEST_F(TablesRoutes, ASettingsFileThatCannotBeReadLeavesTheModeAlone) {
    {
        std::ofstream out(settingsFile);
        // Broken JSON cannot be merged with a new member, so the request has to fail instead of
        // replacing the user's file with a fresh one.
        out << "{ not json";
    }
    fs::permissions(settingsFile, fs::perms::owner_read | fs::perms::owner_write);
    auto put = keyed("PUT", "/api/settings/tables", R"({"tables":"newest"})");
    EXPECT_EQ(put.status, 500);
    EXPECT_EQ(put.body, "The settings file cannot be written\n");
    // The request asked for Newest, yet the mode is still the All from SetUp: a mode that could
    // not be stored must not take effect in the running service either.
    EXPECT_EQ(road::tablesMode(), road::TablesMode::All);
    std::ifstream in(settingsFile);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The file must be left exactly as it was, so that its owner can still repair it.
    EXPECT_EQ(text, "{ not json");
}

} // namespace
} // namespace orvane::archive_testing
