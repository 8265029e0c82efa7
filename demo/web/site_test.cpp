// The site's clock and control routes in-process, with the time handed in: no sleeping.

#include "base/json_read.hpp"
#include "web/options.hpp"
#include "web/site.hpp"

#include <gtest/gtest.h>

namespace orvane::demo {
namespace {

using namespace std::chrono_literals;

// Runs the site without its clock thread or any sleeping. Time reaches the site by two roads: tick
// takes it as an argument, and the control routes read the fixture's `now`. A test that mixes the
// two has to set `now` before it posts, or the route works from an older time than the ticks
// around it.
class SiteClock : public ::testing::Test {
protected:
    // The handler gets the path already cut from the query, so "/control/deal?x=1" has the path
    // "/control/deal" and keeps the whole text in target. A status other than 200 marks the test
    // failed but lets it run on, and a body that is not JSON comes back as an empty object.
    nlohmann::json post(const std::string& target, const std::string& body = {}) {
        http::Request r;
        r.method = "POST";
        r.target = target;
        r.path = target.substr(0, target.find('?'));
        r.body = body;
        http::MemoryResponseWriter w;
        handler(w, r);
        EXPECT_EQ(w.statusCode, 200) << target << ": " << w.body;
        return json::parseWhole(w.body).value_or(nlohmann::json::object());
    }
    // Tables are numbered from 1, so table 1 is element 0; passing 0 would index outside the
    // vector. The count covers the current shoe only and falls back to 0 when the shoe is changed.
    std::size_t hands(int table) {
        std::lock_guard lock(site->mu);
        return site->tables[table - 1].table.hands.size();
    }

    // One hour past the clock's zero point keeps the times used here apart from a default-made
    // time_point.
    const Clock::time_point start = Clock::time_point{} + 1h;
    Clock::time_point now = start;
    // Members are initialised in the order they are declared: the site needs `start`, and the
    // handler below keeps a reference to the site, so neither may move above what it uses.
    std::unique_ptr<Site> site = makeSite(1, 5s, start);
    // The lambda reads `now` at each call, so assigning to the member between two posts moves the
    // handler's time without rebuilding it.
    http::Handler handler = siteHandler(*site, [this] { return now; });
};

TEST_F(SiteClock, EachTableDealsOnceItsIntervalHasPassedAndTheTablesAreSpreadApart) {
    // One millisecond short of the interval nothing is due; at exactly 5 s table 1 deals, so a
    // deal time equal to the tick's time counts as reached.
    tick(*site, start + 4999ms);
    EXPECT_EQ(hands(1) + hands(2) + hands(3), 0u);
    tick(*site, start + 5s);
    EXPECT_EQ(hands(1), 1u);
    EXPECT_EQ(hands(2), 0u);
    // Table 1 dealt at 5 s and is next due at 10 s, so it stays at one hand here. Table 2 comes
    // due after 5 s and by 7 s, table 3 after 7 s and by 10 s.
    tick(*site, start + 7s);
    EXPECT_EQ(hands(1), 1u);
    EXPECT_EQ(hands(2), 1u);
    EXPECT_EQ(hands(3), 0u);
    tick(*site, start + 10s);
    EXPECT_EQ(hands(1), 2u);
    EXPECT_EQ(hands(3), 1u);
}

TEST_F(SiteClock, APausedTableWaitsAndResumesOneIntervalLater) {
    // With no table named, the pause acts on table 1 and leaves table 2 dealing. Table 2 has a
    // single hand after a whole minute, although twelve intervals went by: a late tick deals one
    // hand and does not catch up on missed ones.
    post("/control/pause");
    tick(*site, start + 1min);
    EXPECT_EQ(hands(1), 0u);
    EXPECT_EQ(hands(2), 1u);

    // Table 1's old deal time is long past by now. Resuming has to set a new one, here 2 min 5 s
    // after start; with the old one kept, the tick at 4 s would already deal.
    now = start + 2min;
    post("/control/resume");
    tick(*site, now + 4s);
    EXPECT_EQ(hands(1), 0u);
    tick(*site, now + 5s);
    EXPECT_EQ(hands(1), 1u);
}

TEST_F(SiteClock, DealingOnDemandPutsTheNextClockHandAFullIntervalAway) {
    // The hand dealt at 3 s moves the next one to 3 + 5 = 8 s, so the tick at 5 s, the table's
    // first deal time, adds nothing.
    now = start + 3s;
    post("/control/deal");
    tick(*site, start + 5s);
    EXPECT_EQ(hands(1), 1u);
    tick(*site, start + 8s);
    EXPECT_EQ(hands(1), 2u);
}

TEST_F(SiteClock, AfterTheCutCardTheNextTickChangesTheShoeAndTheOneAfterDeals) {
    bool cutCardOut = false;
    // The page calls the game eight decks, which is 416 cards, and a baccarat hand takes at least
    // four, so a shoe cannot last beyond 104 hands. 120 passes are therefore enough, and the bound
    // ends the loop if the cut card never shows.
    for (int i = 0; i < 120 && !cutCardOut; ++i) {
        post("/control/deal");
        // Taken after the post and released at the end of each pass. std::mutex is not recursive,
        // so this thread must not hold it while it calls a route that locks it too.
        std::lock_guard lock(site->mu);
        cutCardOut = site->tables[0].table.shoe.cutCardOut();
    }
    ASSERT_TRUE(cutCardOut);
    // The hands above were all dealt at `start`, which left the next clock turn at start + 5 s, so
    // this tick is overdue. It spends the turn on the new shoe, which empties the hands, and the
    // first hand of shoe 2 waits one more interval.
    tick(*site, start + 1min);
    EXPECT_EQ(hands(1), 0u);
    EXPECT_EQ(site->tables[0].table.shoeNumber, 2);
    tick(*site, start + 1min + 5s);
    EXPECT_EQ(hands(1), 1u);
}


// The refused texts each break one rule: the scheme, the 127 network, a numeric host, a port that
// is present, four address parts, parts up to 255, a port up to 65535, digits alone in the port,
// and nothing after it but a single slash. Port 0 is accepted.
TEST(DemoOptions, AnOriginIsALoopbackAddressWithAPort) {
    const struct {
        const char* text;
        std::optional<std::pair<std::string, unsigned short>> origin;
    } cases[] = {
        {"http://127.0.0.2:8091", std::pair<std::string, unsigned short>{"127.0.0.2", 8091}},
        {"http://127.1.2.3:0/", std::pair<std::string, unsigned short>{"127.1.2.3", 0}},
        {"https://127.0.0.2:8091", std::nullopt},
        {"http://10.0.0.2:8091", std::nullopt},
        {"http://localhost:8091", std::nullopt},
        {"http://127.0.0.2", std::nullopt},
        {"http://127.0.0:8091", std::nullopt},
        {"http://127.0.0.256:8091", std::nullopt},
        {"http://127.0.0.2:65536", std::nullopt},
        {"http://127.0.0.2:+80", std::nullopt},
        {"http://127..0.2:80", std::nullopt},
        {"http://127.0.0.2:80/table", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto origin = parseOrigin(c.text);
        // Ends the test on a mismatch, so the comparison below never reads an empty expected
        // origin.
        ASSERT_EQ(origin.has_value(), c.origin.has_value());
        if (origin) {
            EXPECT_EQ(std::make_pair(origin->host, origin->port), *c.origin);
        }
    }
    // Options are accepted both as two arguments and joined with "=". The refusal quotes the value
    // as it was given.
    auto bad = parseOptions({"--game-origin", "http://10.0.0.2:1"});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "--game-origin must be http://127.x.x.x:PORT (a loopback address and a port), not "
                                   "http://10.0.0.2:1");
    // The launcher origin is well formed here; it is refused because it comes without a game
    // origin.
    auto alone = parseOptions({"--launcher-origin=http://127.0.0.3:0"});
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message, "--launcher-origin needs --game-origin");
    auto both = parseOptions({"--game-origin=http://127.0.0.2:0", "--launcher-origin", "http://127.0.0.3:9"});
    ASSERT_TRUE(both) << both.error().message;
    EXPECT_EQ(both->launcherOrigin->port, 9);
}

// Where a table window takes its scoreboard frame from, as the page names it.
TEST(DemoFrames, TheTablePageNamesTheFrameOfTheLayoutAskedFor) {
    auto site = makeSite(1, 5s, Clock::now());
    site->gameOrigin = "http://127.0.0.2:9001";
    // The handler refers to the site and does not copy its origins: launcherOrigin is set further
    // down, after this line, and the next request already uses it.
    auto handler = siteHandler(*site, [] { return Clock::now(); });
    // Returns the status beside the body, because one of the cases expects a 400 and its text.
    const auto get = [&](const std::string& target) {
        http::Request r;
        r.method = "GET";
        r.target = target;
        r.path = target.substr(0, target.find('?'));
        http::MemoryResponseWriter w;
        handler(w, r);
        return std::make_pair(w.statusCode, w.body);
    };
    // With only a game origin set, a table page without ?frame= uses the "game" layout, "same"
    // gives a frame address without an origin, and "nested" is refused because there is no
    // launcher origin. The lobby lists the layout asked for first.
    const struct {
        const char* target;
        int status;
        const char* has;
    } cases[] = {
        {"/table/1", 200, R"(src="http://127.0.0.2:9001/table/1/road?skin=main")"},
        {"/table/2?frame=game&skin=dots", 200, R"(src="http://127.0.0.2:9001/table/2/road?skin=dots")"},
        {"/table/1?frame=same", 200, R"(src="/table/1/road?skin=main")"},
        {"/table/1/launcher", 200, R"(src="http://127.0.0.2:9001/table/1/road?skin=main")"},
        {"/table/1?frame=nested", 400, "unknown frame layout \"nested\": this site serves game, same, none\n"},
        {"/?frame=same", 200, R"(const LAYOUTS = ["same", "game", "none"];)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto [status, body] = get(c.target);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(body.find(c.has), std::string::npos) << body;
    }
    // Once a launcher origin is set, a table page without ?frame= names the launcher's page as its
    // frame instead of the road.
    site->launcherOrigin = "http://127.0.0.3:9002";
    EXPECT_NE(get("/table/3").second.find(R"(src="http://127.0.0.3:9002/table/3/launcher?skin=main")"), std::string::npos);
}

} // namespace
} // namespace orvane::demo

namespace orvane::demo {
namespace {

using namespace std::chrono_literals;

TEST(OpenTables, OptionIsANumberOfTablesFromOneToSixteen) {
    auto eight = parseOptions({"--open-tables", "8"});
    ASSERT_TRUE(eight) << eight.error().message;
    EXPECT_EQ(eight->openTables, 8);
    // 0 lies outside the accepted range, so it can only mean that the option was not given.
    EXPECT_EQ(parseOptions({})->openTables, 0);
    // The joined form keeps "-1" and the empty text attached to the option's name, so both arrive
    // as its value. For the empty text the message ends right after "not ".
    for (const char* bad : {"0", "17", "-1", "two", ""}) {
        auto refused = parseOptions({std::string("--open-tables=") + bad});
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().message, std::string("--open-tables must be a number from 1 to 16, not ") + bad);
    }
}

// Each name must lead to a skin that leads back to the same name. The options keep the name as
// text, and an empty text there stands for no choice, while an empty value given on purpose is
// refused.
TEST(Skins, OptionAndNamesGoBothWays) {
    for (const char* name : {"main", "coords", "role", "dots", "canvas", "discs", "image", "scrolled", "scrolled-canvas"}) {
        auto skin = skinFromName(name);
        ASSERT_TRUE(skin) << name;
        EXPECT_EQ(skinName(*skin), name);
        auto options = parseOptions({"--skin", name});
        ASSERT_TRUE(options) << name;
        EXPECT_EQ(options->skin, name);
    }
    EXPECT_EQ(parseOptions({})->skin, "");
    for (const char* bad : {"fancy", ""}) {
        auto refused = parseOptions({std::string("--skin=") + bad});
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().message,
                  std::string("--skin must be one of main, coords, role, dots, canvas, discs, image, scrolled or "
                              "scrolled-canvas, not ") +
                      bad);
    }
}

// What the lobby's script is told to open, as the page is served.
std::string autoOpenOf(Site& site, const std::string& target) {
    http::Request r;
    r.method = "GET";
    r.target = target;
    r.path = target.substr(0, target.find('?'));
    http::MemoryResponseWriter w;
    // A new handler is built for every call, so whatever one call leaves behind for the next is
    // not kept in the handler.
    siteHandler(site, [] { return Clock::now(); })(w, r);
    const auto at = w.body.find("const AUTO_OPEN = ");
    // 18 is the length of "const AUTO_OPEN = ", so "const AUTO_OPEN = 8;" yields "8". A page
    // without the line yields "missing", which matches none of the expected numbers.
    return at == std::string::npos ? "missing" : w.body.substr(at + 18, w.body.find(';', at) - at - 18);
}

TEST(OpenTables, TheLobbyOpensThemWhenFirstShownAndEachTableDealsOnItsOwn) {
    const auto start = Clock::time_point{} + 1h;
    auto site = makeSite(1, 2s, start, 8);
    site->openAtStart = 8;
    ASSERT_EQ(site->tables.size(), 8u);
    EXPECT_EQ(site->tables[7].name, "Baccarat 8 Jade");
    // The start-up count is used up by the first plain request. A count in the address still works
    // after that; it is held to the eight tables there are, and text that is not a number opens
    // none.
    EXPECT_EQ(autoOpenOf(*site, "/"), "8");
    EXPECT_EQ(autoOpenOf(*site, "/"), "0") << "a reload opens no more windows";
    EXPECT_EQ(autoOpenOf(*site, "/?autoopen=1"), "1");
    EXPECT_EQ(autoOpenOf(*site, "/?autoopen=20"), "8") << "no more than the site has";
    EXPECT_EQ(autoOpenOf(*site, "/?autoopen=x"), "0");

    // Every table deals once within one interval, at a moment of its own.
    std::vector<Clock::time_point> dealtAt(8);
    // The steps of 50 ms are fine enough to tell the tables apart: eight deals spread evenly over
    // 2 s would be 250 ms, or five steps, from each other.
    for (auto now = start; now <= start + 4s; now += 50ms) {
        tick(*site, now);
        std::lock_guard lock(site->mu);
        // A table keeps its single hand for many steps, so the time is stored only while it is
        // still unset. A table that went from no hand to two in one step would never get a time
        // and would fail below.
        for (std::size_t i = 0; i < 8; ++i)
            if (site->tables[i].table.hands.size() == 1 && dealtAt[i] == Clock::time_point{}) dealtAt[i] = now;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NE(dealtAt[i], Clock::time_point{}) << i;
        EXPECT_GE(dealtAt[i], start + 2s) << i;
        EXPECT_LT(dealtAt[i], start + 4s) << i;
        // Strictly later than the table before it: two tables dealing in the same step would fail
        // here.
        if (i > 0) {
            EXPECT_GT(dealtAt[i], dealtAt[i - 1]) << i;
        }
    }
}

} // namespace
} // namespace orvane::demo
