/*
 * Checks the settings functions against real files and real environment variables. The
 * SettingsFile fixture gives each of its tests a folder of its own and points ORVANE_SETTINGS into
 * it; a test then writes raw text, calls a load or store function, and compares both the result
 * and the bytes left on disk. The path order and the start address rule need no file and are
 * tested without the fixture. Environment variables belong to the whole process, so what one test
 * sets must be unset again before the next.
 */
#include "settings/setting_members.hpp"
#include "settings/settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace orvane;

namespace {

// Gives the raw text, so that tests can compare layout and member order too; a missing file reads
// as an empty text.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // TMPDIR must be set, since its value is used without a check. The test's name keeps the
        // folders of different tests apart.
        dir = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
        file = dir / "settings.json";
        setenv("ORVANE_SETTINGS", file.c_str(), 1);
    }
    void TearDown() override {
        // ORVANE_ARCHIVE and ORVANE_TOKEN_SIGNING_KEY are not in this list: a test that sets one
        // of them has to unset it itself.
        for (const char* v : {"ORVANE_SETTINGS", "ORVANE_API_KEY", "ORVANE_START_URL", "ORVANE_BROWSER", "ORVANE_TABLES"})
            unsetenv(v);
        fs::remove_all(dir);
    }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before the code under test opens it.
    void write(const std::string& text) { std::ofstream(file) << text; }

    fs::path dir, file;
};

bool isAlphanumeric(const std::string& s) {
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A settings object whose "extra" member nests arrays `levels` deep in all.
std::string nested(int levels) {
    // The outer object counts as one level: nested(65) is the object and 64 arrays. The count must
    // be at least 2, as with 1 the member would have no value.
    return "{\"extra\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

} // namespace

// Each step removes the variable that won before, so the next source in the order shows through.
TEST(SettingsPath, FollowsTheOverrideThenXdgThenHome) {
    setenv("ORVANE_SETTINGS", "/x/y.json", 1);
    EXPECT_EQ(settings::settingsPath(), "/x/y.json");
    unsetenv("ORVANE_SETTINGS");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(settings::settingsPath(), "/cfg/orvane/settings.json");
    std::string xdg = std::getenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/me", 1);
    EXPECT_EQ(settings::settingsPath(), "/home/me/.config/orvane/settings.json");
}

TEST_F(SettingsFile, MissingFileGivesDefaultsAndTheEnvironmentOverridesTheFile) {
    auto empty = settings::loadSettings();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->apiKey, "");
    EXPECT_EQ(empty->startUrl, settings::defaultStartUrl);
    EXPECT_FALSE(fs::exists(file)) << "reading never creates the file";

    write(R"({"apiKey":"fromfile","startUrl":"http://a/","browserPath":"/b","archivePath":"/c/a.db"})");
    // Seven characters are enough here because loadSettings has no length rule; that check belongs
    // to loadSettingsCreatingSecrets.
    setenv("ORVANE_API_KEY", "fromenv", 1);
    auto s = settings::loadSettings();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->apiKey, "fromenv");
    EXPECT_EQ(s->startUrl, "http://a/");
    EXPECT_EQ(s->browserPath, "/b");
    EXPECT_EQ(s->archivePath, "/c/a.db");
    setenv("ORVANE_ARCHIVE", "/d/b.db", 1);
    auto overridden = settings::loadSettings();
    // Unset before the assertion, since a failed ASSERT leaves the test at once and TearDown does
    // not clear this variable.
    unsetenv("ORVANE_ARCHIVE");
    ASSERT_TRUE(overridden);
    EXPECT_EQ(overridden->archivePath, "/d/b.db");
}

TEST_F(SettingsFile, BadFilesAreErrorsAndStayUntouched) {
    // Pairs a file's content with a part of the message expected for it. The 65 levels probe the
    // limit itself, while 100,000 would exhaust the stack if the reader went down them all. In the
    // last case only the signing key is given, with 15 characters: an API key is generated in
    // memory, yet must not reach the file.
    const std::pair<std::string, const char*> cases[] = {
        {"{ not json", "is not valid JSON"},
        {"[1,2]", "must hold a JSON object"},
        {R"({"apiKey": 5})", "\"apiKey\" must be a text"},
        {nested(65), "nests deeper than 64 levels"},
        {nested(100000), "nests deeper than 64 levels"},
        {R"({"allowedHosts": "lan.example"})", "\"allowedHosts\" must be a list of texts"},
        {R"({"allowedHosts": ["lan.example", 7]})", "\"allowedHosts\" must be a list of texts"},
        {R"({"allowedHosts": [""]})", "\"allowedHosts\" must be a list of texts"},
        // A configured key an attacker could guess stops the start; the file keeps it as written.
        {R"({"apiKey": "k", "tokenSigningKey": "SigningKeySigningKey123456"})",
         "\"apiKey\" is shorter than 16 characters"},
        {R"({"apiKey": "ApiKeyApiKeyApiKey1", "tokenSigningKey": "a"})",
         "\"tokenSigningKey\" is shorter than 16 characters"},
        {R"({"tokenSigningKey": "fifteen-chars15"})", "\"tokenSigningKey\" is shorter than 16 characters"},
    };
    for (const auto& [content, message] : cases) {
        write(content);
        // The variant that creates secrets is used because it is the one that checks key lengths
        // and could write to the file.
        auto s = settings::loadSettingsCreatingSecrets();
        // Cut to 80 characters, or the deepest case would print some 200,000 brackets.
        ASSERT_FALSE(s) << content.substr(0, 80);
        EXPECT_NE(s.error().find(message), std::string::npos) << s.error();
        EXPECT_NE(s.error().find(file.string()), std::string::npos) << "the message names the file";
        EXPECT_EQ(readFile(file), content);
    }
}

TEST_F(SettingsFile, AllowedHostsAreReadAndKeysOfSixteenCharactersAccepted) {
    // Both keys are exactly 16 characters long, which shows that the limit itself is accepted.
    write(R"({"apiKey": "sixteen-chars-16", "tokenSigningKey": "sixteen-chars-17", "allowedHosts": ["lan.example", "192.168.1.20"]})");
    auto s = settings::loadSettingsCreatingSecrets();
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->allowedHosts, (std::vector<std::string>{"lan.example", "192.168.1.20"}));
    EXPECT_EQ(s->apiKey, "sixteen-chars-16");
}

TEST_F(SettingsFile, SixtyFourLevelsOfNestingAreRead) {
    // The object and 63 arrays reach depth 63, the last one allowed.
    write(nested(64));
    auto s = settings::loadSettingsCreatingSecrets();
    ASSERT_TRUE(s) << s.error();
    // Finding the generated key shows that the deep document was also written back, not just
    // parsed.
    EXPECT_NE(readFile(file).find("\"apiKey\""), std::string::npos);
}

TEST_F(SettingsFile, MissingSecretsAreGeneratedOnceAndStoredPrivately) {
    write(R"({"startUrl":"http://t/","extra":{"keep":true}})");
    auto first = settings::loadSettingsCreatingSecrets();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->apiKey.size(), 25u);
    EXPECT_EQ(first->tokenSigningKey.size(), 26u);
    EXPECT_TRUE(isAlphanumeric(first->apiKey));
    EXPECT_TRUE(isAlphanumeric(first->tokenSigningKey));

    auto stored = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(stored["extra"]["keep"], true);
    EXPECT_EQ(stored["startUrl"], "http://t/");
    EXPECT_EQ(stored["apiKey"], first->apiKey);
    // The file was first made with the process's default mode; the replacement brings its own,
    // with no rights for group or others.
    EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    // A second load must find the stored keys rather than make new ones, or each start would
    // invalidate what was signed or shared before.
    auto second = settings::loadSettingsCreatingSecrets();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->apiKey, first->apiKey);
    EXPECT_EQ(second->tokenSigningKey, first->tokenSigningKey);
    // One entry in the folder means the temporary file was renamed, not copied.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST_F(SettingsFile, ASecretFromTheEnvironmentIsNotWrittenToTheFile) {
    setenv("ORVANE_API_KEY", "EnvKeyEnvKeyEnvKeyEnvKey1", 1);
    auto s = settings::loadSettingsCreatingSecrets();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->apiKey, "EnvKeyEnvKeyEnvKeyEnvKey1");
    auto stored = nlohmann::json::parse(readFile(file));
    EXPECT_FALSE(stored.contains("apiKey"));
    // The signing key had no variable, so it alone was generated and stored.
    EXPECT_EQ(stored["tokenSigningKey"].get<std::string>().size(), 26u);
}

TEST_F(SettingsFile, TablesModeIsNewestOrAllFromTheFileOrTheEnvironment) {
    write(R"({"apiKey": "k"})");
    EXPECT_EQ(settings::loadSettings()->tables, "newest");
    write(R"({"apiKey": "k", "tables": "all"})");
    EXPECT_EQ(settings::loadSettings()->tables, "all");
    setenv("ORVANE_TABLES", "newest", 1);
    EXPECT_EQ(settings::loadSettings()->tables, "newest");
    setenv("ORVANE_TABLES", "every", 1);
    auto bad = settings::loadSettings();
    ASSERT_FALSE(bad);
    // The message names no file, because the refused value may come from the environment, as it
    // does here.
    EXPECT_EQ(bad.error(), "settings: \"tables\" must be \"newest\" or \"all\", not \"every\"");
    unsetenv("ORVANE_TABLES");
    write(R"({"tables": 2})");
    ASSERT_FALSE(settings::loadSettings());
    EXPECT_EQ(settings::loadSettings().error(), "settings file " + file.string() + ": \"tables\" must be a text");
}

TEST_F(SettingsFile, StoringOneMemberKeepsEveryOtherAsItWas) {
    write("{\n  \"startUrl\": \"http://site/\",\n  \"allowedHosts\": [\"a.lan\"],\n  \"tables\": \"newest\"\n}\n");
    // Fixes the mode beforehand, so the outcome does not hang on the process's default mode; the
    // check after the store expects exactly these two rights.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(settings::storeSetting("tables", "all"));
    // The list is spread over lines by the two-space output, but the members keep their order; a
    // sorted document would put "allowedHosts" first.
    EXPECT_EQ(readFile(file),
              "{\n  \"startUrl\": \"http://site/\",\n  \"allowedHosts\": [\n    \"a.lan\"\n  ],\n  \"tables\": \"all\"\n}\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // A file it cannot read is left as it is.
    write("{ broken");
    EXPECT_FALSE(settings::storeSetting("tables", "newest"));
    EXPECT_EQ(readFile(file), "{ broken");
    // No file yet: one is made with the member alone.
    fs::remove(file);
    ASSERT_TRUE(settings::storeSetting("tables", "all"));
    EXPECT_EQ(readFile(file), "{\n  \"tables\": \"all\"\n}\n");
}

TEST_F(SettingsFile, AStartPageIsChosenOnlyWhenTheFileOrTheEnvironmentNamesOne) {
    struct Case {
        const char* file;
        const char* environment;
        bool chosen;
    };
    // An empty text and a null count as no choice, just like an absent member, and a variable
    // alone is enough to count as one.
    const Case cases[] = {
        {nullptr, nullptr, false},
        {R"({"apiKey":"k"})", nullptr, false},
        {R"({"startUrl":""})", nullptr, false},
        {R"({"startUrl":null})", nullptr, false},
        {R"({"startUrl":"http://site/"})", nullptr, true},
        {R"({"apiKey":"k"})", "http://env/", true},
    };
    for (const auto& c : cases) {
        // File and variable are both reset for each case, so nothing carries over from the one
        // before.
        fs::remove(file);
        if (c.file) write(c.file);
        if (c.environment) setenv("ORVANE_START_URL", c.environment, 1);
        else unsetenv("ORVANE_START_URL");
        auto loaded = settings::loadSettings();
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->startUrlChosen, c.chosen) << (c.file ? c.file : "no file");
        // Older readers of the field see what they always saw.
        if (!c.chosen) {
            EXPECT_EQ(loaded->startUrl, settings::defaultStartUrl);
        }
    }
}

TEST_F(SettingsFile, ChoosingAStartPageKeepsTheSitesUsedBeforeAndAnythingElseInTheFile) {
    // The 5 and the empty text are there to be dropped, which leaves two old sites behind the new
    // one; "x" stands for a member the code knows nothing about.
    write(R"({"apiKey":"keep","recentStartUrls":["http://old/", 5, "", "http://older/"],"x":{"y":[1]}})");
    ASSERT_TRUE(settings::storeStartUrl("http://new/"));
    auto stored = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(stored["startUrl"], "http://new/");
    // What is not a site is dropped from the list when it is written again.
    EXPECT_EQ(stored["recentStartUrls"], nlohmann::json::parse(R"(["http://new/", "http://old/", "http://older/"])"));
    EXPECT_EQ(stored["x"], nlohmann::json::parse(R"({"y":[1]})"));
    auto loaded = settings::loadSettings();
    ASSERT_TRUE(loaded) << loaded.error();
    // The loaded list must match the stored one in order as well, newest first.
    EXPECT_EQ(loaded->recentStartUrls, (std::vector<std::string>{"http://new/", "http://old/", "http://older/"}));

    // Cleared: absent, so that the next start asks again; the list stays.
    ASSERT_TRUE(settings::storeStartUrl(""));
    stored = nlohmann::json::parse(readFile(file));
    EXPECT_FALSE(stored.contains("startUrl"));
    EXPECT_EQ(stored["recentStartUrls"][0], "http://new/");
}

TEST(StartUrlRule, TakesTheAddressesOfGameSitesAndRefusesTheRest) {
    // Covers a port, a query, a fragment, a scheme in capitals and an IPv6 host in brackets.
    for (const char* good : {"http://127.0.0.1:8090/?autoopen=1", "https://casino.example/#/lobby/baccarat",
                             "HTTPS://Casino.Example:8443/live?table=7&lang=ko", "http://[::1]:8090/"})
        EXPECT_TRUE(settings::checkStartUrl(good)) << good;
    // The reason is compared word for word, so the order of the checks counts too: the file
    // address lacks a host as well, but must be refused for its scheme.
    const std::pair<const char*, const char*> bad[] = {
        {"casino.example", "the address must begin with http:// or https://"},
        {"ftp://casino.example/", "the address must begin with http:// or https://"},
        {"file:///etc/passwd", "the address must begin with http:// or https://"},
        {"http:///lobby", "the address must name a host"},
        {"https://casino.example/a b", "the address holds spaces or control characters"},
        {"https://casino.example/\n", "the address holds spaces or control characters"},
    };
    for (const auto& [url, why] : bad) {
        auto checked = settings::checkStartUrl(url);
        ASSERT_FALSE(checked) << url;
        EXPECT_EQ(checked.error(), why) << url;
    }
}
