// The keyed settings routes and the first-run start page over real HTTP, on a settings file in the
// test's own folder.
#include "archive_fixture.hpp"

#include "reader/tables.hpp"
#include "settings/settings.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace orvane::archive_testing {
namespace {

using nlohmann::json;

// Each test starts from a settings file that holds just an API key and a member the service does
// not know, so defaults can be read and the keeping of foreign members can be checked. Requests go
// over HTTP to the fixture's server in this same process, which is why the environment and the
// tables mode set here reach it.
class SettingsRoutes : public ArchiveRoutes {
protected:
    void SetUp() override {
        // The base comes first, because the settings path below is built from its file.
        ArchiveRoutes::SetUp();
        settingsFile = file.parent_path() / "settings.json";
        ::setenv("ORVANE_SETTINGS", settingsFile.c_str(), 1);
        writeSettings("{\n  \"apiKey\": \"keep-me-keep-me-keep\",\n  \"custom\": [1, {\"x\": true}]\n}\n");
        // The mode is kept in process memory, not per server, so a test that set "all" would
        // otherwise pass it on to the next one.
        road::setTablesMode(road::TablesMode::Newest);
    }
    void TearDown() override {
        ::unsetenv("ORVANE_SETTINGS");
        ArchiveRoutes::TearDown();
    }

    // Replaces the whole file in place, as an editor would. The unnamed stream is closed at the
    // end of its statement, so the text is on disk before the permissions are set to owner read
    // and write, which a later check expects to find unchanged.
    void writeSettings(const std::string& text) {
        std::ofstream(settingsFile) << text;
        fs::permissions(settingsFile, fs::perms::owner_read | fs::perms::owner_write);
    }
    // The raw text, for checks that a refused request left the file the same to the byte.
    std::string fileText() {
        std::ifstream in(settingsFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Parses the file afresh at each call and throws when it is no valid JSON. The result is a
    // copy: indexing a missing member adds a null to that copy and leaves the file alone, so
    // absence is checked with contains.
    json fileJson() { return json::parse(fileText()); }

    test::HttpReply keyed(const std::string& method, const std::string& target, const std::string& body = {}) {
        return httpRequest(server->port(), method, target, {{"X-API-Key", key}}, body);
    }

    // A request as the start page in a browser on this machine sends it, with some headers changed.
    test::HttpReply choose(const std::string& body, std::map<std::string, std::string> changed = {}) {
        const std::string origin = "127.0.0.1:" + std::to_string(server->port());
        std::map<std::string, std::string> headers = {{"Host", origin},
                                                      {"Origin", "http://" + origin},
                                                      {"Content-Type", "application/json"},
                                                      {"Sec-Fetch-Site", "same-origin"}};
        // A changed header replaces the default of the same name. An empty value removes it from
        // the request, as the loop below skips empty ones: {"Origin", ""} sends no Origin at all.
        for (auto& [name, value] : changed) headers[name] = value;
        std::vector<std::pair<std::string, std::string>> fields;
        for (auto& [name, value] : headers)
            if (!value.empty()) fields.emplace_back(name, value);
        return httpRequest(server->port(), "POST", "/api/start", fields, body);
    }

    fs::path settingsFile;
};

// Takes each member through read, set, read again and a look into the file. The file is not reset
// between members, so each later write must also keep what the earlier ones stored, which
// loadSettings confirms at the end.
TEST_F(SettingsRoutes, EachMemberIsReadWithItsDefaultAndSetAloneKeepingTheRest) {
    // A real file with the execute bit, because a browser path is accepted only if a program is
    // there.
    const fs::path program = file.parent_path() / "browser";
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
    const std::string alertsOn =
        R"({"readingStopped":true,"streak":true,"streakLength":9,"pickChanged":false,"everyHand":true,"sound":true})";
    struct Case {
        std::string member, initial, set;
    };
    // The initial values are defaults, as the file starts without these members. The one for
    // "tables" comes from the mode in memory that SetUp sets. The values to set differ from the
    // defaults, so a PUT that stored nothing would fail the checks.
    const Case cases[] = {
        {"startUrl", R"("")", R"("https://casino.example/lobby?x=1")"},
        {"browserPath", R"("")", json(program.string()).dump()},
        {"theme", R"("light")", R"("dark")"},
        {"alerts",
         R"({"readingStopped":false,"streak":false,"streakLength":6,"pickChanged":false,"everyHand":false,"sound":false})",
         alertsOn},
        {"tables", R"("newest")", R"("all")"},
    };
    for (const auto& c : cases) {
        auto before = keyed("GET", "/api/settings/" + c.member);
        EXPECT_EQ(before.status, 200) << c.member;
        // Compared as parsed JSON, so the order of members and the spacing do not matter.
        EXPECT_EQ(json::parse(before.body), json::parse("{\"" + c.member + "\":" + c.initial + "}")) << c.member;
        EXPECT_EQ(before.headers.value("Cache-Control"), "no-store");

        const std::string body = "{\"" + c.member + "\":" + c.set + "}";
        auto put = keyed("PUT", "/api/settings/" + c.member, body);
        EXPECT_EQ(put.status, 200) << c.member << ": " << put.body;
        EXPECT_EQ(json::parse(put.body), json::parse(body)) << c.member;
        EXPECT_EQ(json::parse(keyed("GET", "/api/settings/" + c.member).body), json::parse(body)) << c.member;
        // Looks into the file itself, since a GET could also be answered from memory, as it is for
        // "tables".
        EXPECT_EQ(fileJson()[c.member], json::parse(c.set)) << c.member;
    }
    // Every other member as it was, the file the owner's alone, and no temporary file left beside it.
    const json kept = fileJson();
    EXPECT_EQ(kept["apiKey"], "keep-me-keep-me-keep");
    EXPECT_EQ(kept["custom"], json::parse(R"([1, {"x": true}])"));
    // A rewrite that made a new file with default permissions would show here, because the file
    // also holds the API key.
    EXPECT_EQ(fs::status(settingsFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& entry : fs::directory_iterator(settingsFile.parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("settings.json.tmp")) << entry.path();
    // What an older version reads of the file is what it always read.
    auto loaded = settings::loadSettings();
    // Must stop the test on failure, as the lines below dereference the result.
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->startUrl, "https://casino.example/lobby?x=1");
    EXPECT_EQ(loaded->browserPath, program.string());
    EXPECT_EQ(loaded->tables, "all");

    // An empty browser path is written as absent (the usual places are searched), and so is an empty
    // start page (the next start asks for one).
    EXPECT_EQ(keyed("PUT", "/api/settings/browserPath", R"({"browserPath":""})").status, 200);
    EXPECT_EQ(keyed("PUT", "/api/settings/startUrl", R"({"startUrl":""})").status, 200);
    EXPECT_FALSE(fileJson().contains("startUrl"));
    // True for a member stored as null and for a missing one alike, since indexing the parsed copy
    // yields null in both cases.
    EXPECT_TRUE(fileJson()["browserPath"].is_null());
    loaded = settings::loadSettings();
    ASSERT_TRUE(loaded) << loaded.error();
    // An absent start page counts as not chosen.
    EXPECT_FALSE(loaded->startUrlChosen);
    EXPECT_EQ(loaded->browserPath, "");
}

// Sends bodies that must fail, compares the full reason in each reply, and then checks that the
// file is unchanged. It ends with names, keys and methods that are turned away before a body is
// looked at.
TEST_F(SettingsRoutes, ARefusedValueIsSaidAndChangesNothing) {
    // Exists but has no execute bit, so it gets "is not a program" and not the "no program is at"
    // of a missing path.
    const fs::path notProgram = file.parent_path() / "notes.txt";
    std::ofstream(notProgram) << "text";
    fs::permissions(notProgram, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        std::string member, body, reply;
    };
    const Case cases[] = {
        {"startUrl", R"({"startUrl":"ftp://files.example/"})", "Refused: the address must begin with http:// or https://"},
        {"startUrl", R"x({"startUrl":"javascript:alert(1)"})x", "Refused: the address must begin with http:// or https://"},
        {"startUrl", R"({"startUrl":"casino.example"})", "Refused: the address must begin with http:// or https://"},
        {"startUrl", R"({"startUrl":"http:///lobby"})", "Refused: the address must name a host"},
        {"startUrl", R"({"startUrl":"http://a b/"})", "Refused: the address holds spaces or control characters"},
        {"startUrl", json{{"startUrl", "http://x/" + std::string(2100, 'a')}}.dump(),
         "Refused: the address is longer than 2048 characters"},
        {"startUrl", R"({"startUrl":7})", "Refused: the address must be a text"},
        {"browserPath", R"({"browserPath":"chromium"})", "Refused: the browser's path must be absolute"},
        {"browserPath", R"({"browserPath":"/no/such/browser"})", "Refused: no program is at /no/such/browser"},
        {"browserPath", json{{"browserPath", notProgram.string()}}.dump(),
         "Refused: " + notProgram.string() + " is not a program"},
        {"theme", R"({"theme":"blue"})", "Refused: the theme must be \"light\" or \"dark\""},
        {"alerts", R"({"alerts":true})", "Refused: the alerts must be an object"},
        {"alerts", R"({"alerts":{"streakLength":1}})", "Refused: the streak length must be a whole number from 2 to 20"},
        {"alerts", R"({"alerts":{"streakLength":6.5}})", "Refused: the streak length must be a whole number from 2 to 20"},
        {"alerts", R"({"alerts":{"sound":"yes"}})", "Refused: the alert \"sound\" must be true or false"},
        {"alerts", R"({"alerts":{"lunch":true}})", "Refused: there is no alert \"lunch\""},
        {"theme", R"({"theme":"dark","alerts":{}})", "The body must be {\"theme\": <value>}"},
        {"theme", R"({"startUrl":"http://x/"})", "The body must be {\"theme\": <value>}"},
        {"theme", R"(not json)", "The body must be {\"theme\": <value>}"},
    };
    const std::string before = fileText();
    for (const auto& c : cases) {
        auto reply = keyed("PUT", "/api/settings/" + c.member, c.body);
        EXPECT_EQ(reply.status, 400) << c.body;
        EXPECT_EQ(reply.body, c.reply + "\n") << c.body;
    }
    // One comparison after the loop is enough: a write by any of the cases would still show in the
    // text.
    EXPECT_EQ(fileText(), before);

    // Secrets and paths are no members a client reads or sets; only the key holder reaches the rest.
    for (const char* member : {"apiKey", "tokenSigningKey", "archivePath", "allowedHosts", "custom", ""}) {
        // "custom" is in the file and still gets 404, because the name must be an editable member,
        // not merely present. The empty name asks for "/api/settings/" itself.
        EXPECT_EQ(keyed("GET", std::string("/api/settings/") + member).status, 404) << member;
        EXPECT_EQ(keyed("PUT", std::string("/api/settings/") + member, R"({"apiKey":"x"})").status, 404) << member;
    }
    // Without the key even a valid member and body get 401, for reading and for writing.
    EXPECT_EQ(httpRequest(server->port(), "GET", "/api/settings/theme").status, 401);
    EXPECT_EQ(httpRequest(server->port(), "PUT", "/api/settings/theme", {}, R"({"theme":"dark"})").status, 401);
    // The key and the member are right here, so that the method alone is refused.
    auto posted = keyed("POST", "/api/settings/theme", R"({"theme":"dark"})");
    EXPECT_EQ(posted.status, 405);
    EXPECT_EQ(posted.headers.value("Allow"), "GET, PUT");
    EXPECT_EQ(fileText(), before);
}

// The file, not a copy in memory, is what counts: edits from outside must show in the next read
// and survive the next write.
TEST_F(SettingsRoutes, AChangeMadeMeanwhileByAnotherProgramIsKeptAndShown) {
    // The service has now written the file once, so a copy it kept from that write would be out of
    // date after the edit below.
    ASSERT_EQ(keyed("PUT", "/api/settings/theme", R"({"theme":"dark"})").status, 200);
    // Another program (an older version, a text editor) writes the file in between.
    json edited = fileJson();
    edited["startUrl"] = "http://edited.example/";
    // Just one of the six alerts, to see later that a write of another member does not fill in the
    // rest.
    edited["alerts"] = {{"everyHand", true}};
    writeSettings(edited.dump(2));
    // Compared as exact text, which also fixes the compact form and the closing newline of the
    // reply.
    EXPECT_EQ(keyed("GET", "/api/settings/startUrl").body, "{\"startUrl\":\"http://edited.example/\"}\n");
    EXPECT_EQ(json::parse(keyed("GET", "/api/settings/alerts").body)["alerts"]["everyHand"], true);

    ASSERT_EQ(keyed("PUT", "/api/settings/theme", R"({"theme":"light"})").status, 200);
    const json after = fileJson();
    EXPECT_EQ(after["startUrl"], "http://edited.example/");
    // Still the partial object: defaults are added when alerts are read, not written back into the
    // file.
    EXPECT_EQ(after["alerts"], json({{"everyHand", true}}));
    EXPECT_EQ(after["theme"], "light");
    EXPECT_EQ(after["apiKey"], "keep-me-keep-me-keep");

    // A file that no longer reads is neither used nor overwritten.
    writeSettings("{ \"theme\": ");
    // A write has to read the other members first in order to keep them. When that fails it
    // answers 500 and leaves the broken text for its owner to mend.
    EXPECT_EQ(keyed("PUT", "/api/settings/theme", R"({"theme":"dark"})").status, 500);
    EXPECT_EQ(keyed("GET", "/api/settings/theme").status, 500);
    EXPECT_EQ(fileText(), "{ \"theme\": ");
}

TEST_F(SettingsRoutes, StartPagesChosenAreListedNewestFirstWithoutRepeats) {
    // The list grows as a; then b, a; then a, b, because the repeated address moves to the front
    // and is not added twice; then c, a, b.
    for (const char* url : {"http://a.example/", "http://b.example/", "http://a.example/", "http://c.example/"})
        ASSERT_EQ(keyed("PUT", "/api/settings/startUrl", json{{"startUrl", url}}.dump()).status, 200) << url;
    EXPECT_EQ(fileJson()["recentStartUrls"],
              json::parse(R"(["http://c.example/", "http://a.example/", "http://b.example/"])"));
    // Twelve new addresses, more than the list holds, push out the three from above.
    for (int i = 0; i < 12; ++i)
        keyed("PUT", "/api/settings/startUrl", json{{"startUrl", "http://s" + std::to_string(i) + ".example/"}}.dump());
    const json recent = fileJson()["recentStartUrls"];
    ASSERT_EQ(recent.size(), settings::maxRecentStartUrls);
    EXPECT_EQ(recent.front(), "http://s11.example/");
    // From s11 down to s4 are eight entries, so this line also fixes the length of the list at
    // eight.
    EXPECT_EQ(recent.back(), "http://s4.example/");
}

// The page is asked for without a key, so what it shows must hold no secret, and what it takes
// from the file must be escaped for HTML.
TEST_F(SettingsRoutes, TheStartPageListsTheSitesUsedBeforeAndIsNeverFramed) {
    json withRecent = fileJson();
    // The first address has characters with a meaning in HTML: in the attribute, & must become
    // &amp;, and <2> must become &lt;2&gt;.
    withRecent["recentStartUrls"] = {"http://old.example/?a=1&b=<2>", "https://other.example/"};
    writeSettings(withRecent.dump());
    auto page = httpRequest(server->port(), "GET", "/start");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.headers.value("Content-Type"), "text/html; charset=utf-8");
    // Framing is refused in two ways, by the older header and by the content policy; both must be
    // sent.
    EXPECT_EQ(page.headers.value("X-Frame-Options"), "DENY");
    EXPECT_NE(page.headers.value("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_NE(page.body.find("data-url=\"http://old.example/?a=1&amp;b=&lt;2&gt;\""), std::string::npos) << page.body;
    EXPECT_NE(page.body.find(">https://other.example/</button>"), std::string::npos);
    EXPECT_EQ(page.body.find("keep-me-keep-me-keep"), std::string::npos) << "the page holds no key";

    // Under a name that is not this machine's own (a rebound name) the page is not served.
    EXPECT_EQ(httpRequest(server->port(), "GET", "/start", {{"Host", "casino.example"}}).status, 421);
    EXPECT_EQ(httpRequest(server->port(), "POST", "/start").status, 405);
}

// The first choice is made without a key, so the request's headers have to show that it comes from
// the start page. The test goes through refused headers, then bad values, then the one accepted
// choice, and finds the route closed after it.
TEST_F(SettingsRoutes, OnlyTheStartPageItselfChoosesTheStartPageAndOnlyOnce) {
    // A valid body, so that the refusals below can come from the headers alone.
    const std::string body = R"({"startUrl":"http://127.0.0.1:8090/?autoopen=1"})";
    struct Case {
        const char* what;
        std::map<std::string, std::string> headers;
    };
    // Each case changes just the headers it names and leaves the others as the start page sends
    // them. For the rebound name, Host and Origin agree with each other, so comparing those two is
    // not enough. The form and text types are ones a browser lets a page send to another site
    // without asking that site first.
    const Case refused[] = {
        {"another site's page", {{"Origin", "https://casino.example"}, {"Sec-Fetch-Site", "cross-site"}}},
        {"another site's page without fetch metadata", {{"Origin", "https://casino.example"}, {"Sec-Fetch-Site", ""}}},
        {"a page of another port", {{"Origin", "http://127.0.0.1:8090"}, {"Sec-Fetch-Site", "same-site"}}},
        {"an opaque origin", {{"Origin", "null"}}},
        {"no origin", {{"Origin", ""}}},
        {"a rebound name", {{"Host", "rebound.example:8081"}, {"Origin", "http://rebound.example:8081"}}},
        {"a form's body", {{"Content-Type", "application/x-www-form-urlencoded"}}},
        {"a text body", {{"Content-Type", "text/plain"}}},
    };
    for (const auto& c : refused) {
        auto reply = choose(body, c.headers);
        EXPECT_EQ(reply.status, 403) << c.what;
        EXPECT_EQ(reply.body, "Only the start page on this machine may choose the start page\n") << c.what;
    }
    // Checked before the valid choice, as a stored address would make the later requests fail with
    // 409.
    EXPECT_FALSE(fileJson().contains("startUrl"));

    // With the right headers the value is checked as on the keyed route: a bad one gets 400, not
    // 403.
    auto bad = choose(R"({"startUrl":"file:///etc/passwd"})");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.body, "Refused: the address must begin with http:// or https://\n");
    EXPECT_EQ(choose(R"({"url":"http://x/"})").status, 400);
    // Failed attempts do not use up the one choice.
    EXPECT_FALSE(fileJson().contains("startUrl"));

    // A charset after the media type must not make the request count as another type.
    auto chosen = choose(body, {{"Content-Type", "application/json; charset=utf-8"}});
    ASSERT_EQ(chosen.status, 200) << chosen.body;
    // No browser in this process: the page goes there itself.
    EXPECT_EQ(json::parse(chosen.body), json::parse(R"({"startUrl":"http://127.0.0.1:8090/?autoopen=1","browser":false})"));
    EXPECT_EQ(fileJson()["startUrl"], "http://127.0.0.1:8090/?autoopen=1");
    EXPECT_EQ(fileJson()["recentStartUrls"], json::array({"http://127.0.0.1:8090/?autoopen=1"}));
    EXPECT_EQ(fileJson()["apiKey"], "keep-me-keep-me-keep");
    EXPECT_TRUE(logs.contains("[SETTINGS] 시작 페이지를 정했습니다: http://127.0.0.1:8090/?autoopen=1"));

    // Chosen once, the page's route is closed: later changes need the key.
    auto again = choose(R"({"startUrl":"http://evil.example/"})");
    // The headers are right again, so 409 says that a start page is already set, and the stored
    // one stays.
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(fileJson()["startUrl"], "http://127.0.0.1:8090/?autoopen=1");
    EXPECT_EQ(httpRequest(server->port(), "GET", "/api/start").status, 405);
}

} // namespace
} // namespace orvane::archive_testing
