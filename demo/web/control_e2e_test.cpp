// The control API and the pages of the real demo-table program, over real HTTP on loopback.

#include "base/json_read.hpp"
#include "platform/platform.hpp"
#include "shell/test_client.hpp"
#include "web/demo_process.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvane::demo {
namespace {

using testing::DemoProcess;

// Sends one request that must succeed and gives back its JSON. The expectations here do not end
// the test, so a reply that cannot be parsed becomes an empty object and the caller's own checks
// fail on it as well.
nlohmann::json call(const DemoProcess& demo, const std::string& method, const std::string& target,
                    const std::string& body = {}) {
    const auto reply = test::httpRequest(demo.port(), method, target, {{"Content-Type", "application/json"}}, body);
    EXPECT_EQ(reply.status, 200) << method << " " << target << ": " << reply.body;
    EXPECT_EQ(reply.headers.value("Content-Type"), "application/json; charset=utf-8") << target;
    auto parsed = json::parseWhole(reply.body);
    EXPECT_TRUE(parsed) << target << ": " << reply.body;
    return parsed.value_or(nlohmann::json::object());
}

// Joins ["P","B"] into "PB". The control API lists outcomes as an array and the table API as one
// text, so this form lets the two be compared.
std::string letters(const nlohmann::json& outcomes) {
    std::string s;
    for (const auto& o : outcomes) s += o.get<std::string>();
    return s;
}

// Waits for a condition that the program's clock brings about; false after the deadline.
template <class F> bool eventually(F condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // The steady clock is not moved by changes to the system time, so the limit keeps its length.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look, because the condition may have come true during the final sleep.
    return condition();
}

TEST(ControlApi, ForcedOutcomesAreDealtAndReadBackInOrder) {
    // With an hour between hands the clock stays out of the way, so the hands counted below come
    // from the requests alone. The same interval serves the other tests that count hands exactly.
    DemoProcess demo({"--interval", "3600", "--seed", "42"});
    auto history = call(demo, "GET", "/control/history");
    EXPECT_EQ(history["table"], 1);
    EXPECT_EQ(history["shoe"], 1);
    EXPECT_EQ(history["outcomes"], nlohmann::json::array());

    auto queued = call(demo, "POST", "/control/force", R"({"outcomes":"PBbT"})");
    // The lower-case b comes back as B: the queue holds capital letters whatever the case sent.
    EXPECT_EQ(queued["queued"], "PBBT");
    auto dealt = call(demo, "POST", "/control/deal", R"({"count":4})");
    ASSERT_EQ(dealt["dealt"].size(), 4u);
    // A forced result must still be a hand by the rules of punto banco, in which a side has two
    // cards or three.
    for (const auto& hand : dealt["dealt"]) {
        EXPECT_GE(hand["player"].size(), 2u);
        EXPECT_LE(hand["player"].size(), 3u);
        EXPECT_GE(hand["banker"].size(), 2u);
        EXPECT_LE(hand["banker"].size(), 3u);
    }
    // Four hands used up the four forced results, so the next deal falls back on the shoe.
    EXPECT_EQ(dealt["queued"], "");
    call(demo, "POST", "/control/deal"); // no body: one hand as it comes

    history = call(demo, "GET", "/control/history");
    EXPECT_EQ(history["shoe"], 1);
    EXPECT_EQ(history["hand"], 5);
    ASSERT_EQ(history["outcomes"].size(), 5u);
    // The fifth hand was not forced, so its letter is left out of this comparison.
    EXPECT_EQ(letters(history["outcomes"]).substr(0, 4), "PBBT");
    EXPECT_EQ(history["hands"][0], dealt["dealt"][0]);

    // The page's own view of the same table: the Big road holds the four wins, the tie marks a cell.
    auto state = call(demo, "GET", "/api/tables/1");
    EXPECT_EQ(state["outcomes"], letters(history["outcomes"]));
    EXPECT_EQ(state["last"], history["hands"][4]);
    const auto& cells = state["bigRoad"]["cells"];
    // P opens column 0, the first B opens column 1 and the second B goes below it at row 1. The
    // fifth hand adds a fourth cell unless it is a tie, hence at least three.
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(cells[0]["side"], "P");
    EXPECT_EQ(cells[1]["side"], "B");
    EXPECT_EQ(cells[1]["x"], 1);
    EXPECT_EQ(cells[2]["side"], "B");
    EXPECT_EQ(cells[2]["y"], 1);
    // The forced tie marks the last B. A tie in the fifth hand would land on the same cell and
    // make this 2, so the check also rests on what seed 42 deals there; take care when changing
    // the seed.
    EXPECT_EQ(cells[2]["ties"], 1);
}

TEST(ControlApi, ANewShoeEmptiesTheRoad) {
    DemoProcess demo({"--interval", "3600", "--seed", "1"});
    call(demo, "POST", "/control/deal", R"({"count":3})");
    auto shoe = call(demo, "POST", "/control/shoe");
    EXPECT_EQ(shoe["shoe"], 2);
    EXPECT_EQ(shoe["hand"], 0);
    EXPECT_EQ(call(demo, "GET", "/control/history")["outcomes"], nlohmann::json::array());
    auto state = call(demo, "GET", "/api/tables/1");
    EXPECT_EQ(state["bigRoad"]["cells"], nlohmann::json::array());
    // Eight decks hold 416 cards, so this allows at most 35 to be gone before the first hand of a
    // new shoe.
    EXPECT_EQ(state["cardsLeft"].get<int>() > 380, true);
}

TEST(ControlApi, TheCutCardEndsTheShoeAndTheNextHandOpensANewOne) {
    DemoProcess demo({"--interval", "3600", "--seed", "9"});
    nlohmann::json state;
    int hands = 0;
    // Deals one hand per request, so that the state is seen right after the hand in which the cut
    // card appears. A larger count could run on into the next shoe.
    do {
        call(demo, "POST", "/control/deal");
        ++hands;
        state = call(demo, "GET", "/api/tables/1");
        ASSERT_EQ(state["shoe"], 1);
        // Keeps the loop from running for ever. A hand takes at least four cards, so 416 cards
        // cannot give more than 104 hands and 120 is out of reach for one shoe.
        ASSERT_LT(hands, 120) << "the cut card never came out";
    } while (!state["cutCardOut"].get<bool>());
    // A hand takes at most six cards. One that starts with 15 left and brings the count to 14 or
    // below therefore ends with 9 at the least, which gives the range checked here.
    EXPECT_GE(state["cardsLeft"].get<int>(), 9);
    EXPECT_LE(state["cardsLeft"].get<int>(), 14);
    EXPECT_EQ(state["hand"], hands);

    // The shoe number was still 1 after the cut card came out; it is this next deal that moves to
    // shoe 2 and counts its hand as 1.
    call(demo, "POST", "/control/deal");
    state = call(demo, "GET", "/api/tables/1");
    EXPECT_EQ(state["shoe"], 2);
    EXPECT_EQ(state["hand"], 1);
    EXPECT_FALSE(state["cutCardOut"].get<bool>());
}

TEST(ControlApi, PauseStopsTheClockAndResumeStartsIt) {
    DemoProcess demo({"--interval", "0.2", "--seed", "5"});
    auto hand = [&] { return call(demo, "GET", "/control/history")["hand"].get<int>(); };
    // Two hands, not one, show that the clock goes on dealing after its first.
    ASSERT_TRUE(eventually([&] { return hand() >= 2; })) << "the clock deals no hands";

    EXPECT_EQ(call(demo, "POST", "/control/pause")["paused"], true);
    // Read after the pause has been answered, so a hand dealt just before it is already in the
    // count.
    const int paused = hand();
    // Long enough for seven hands at 0.2 s, so a clock that still ran would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(hand(), paused);
    // Dealing on demand still works while paused.
    call(demo, "POST", "/control/deal");
    EXPECT_EQ(hand(), paused + 1);

    EXPECT_EQ(call(demo, "POST", "/control/resume")["paused"], false);
    // The hand dealt on request already made the count paused + 1, so it takes a further hand to
    // prove that the clock runs again.
    EXPECT_TRUE(eventually([&] { return hand() > paused + 1; }));
}

TEST(ControlApi, EachTableIsSteeredOnItsOwn) {
    DemoProcess demo({"--interval", "3600", "--seed", "3"});
    call(demo, "POST", "/control/force?table=2", R"({"outcomes":"TTT"})");
    call(demo, "POST", "/control/deal?table=2", R"({"count":3})");
    call(demo, "POST", "/control/pause?table=3");
    EXPECT_EQ(letters(call(demo, "GET", "/control/history?table=2")["outcomes"]), "TTT");
    // Without a table parameter the request goes to table 1, which must not have moved while table
    // 2 was dealt three hands.
    EXPECT_EQ(call(demo, "GET", "/control/history")["hand"], 0);

    const auto tables = call(demo, "GET", "/api/tables")["tables"];
    ASSERT_EQ(tables.size(), 3u);
    // The list counts from 0 and the tables from 1: tables[1] is table 2 and tables[2] is table 3.
    EXPECT_EQ(tables[0]["paused"], false);
    EXPECT_EQ(tables[1]["hand"], 3);
    // Three ties with no win before them have no cell to mark, so they are counted apart as
    // leading ties.
    EXPECT_EQ(tables[1]["bigRoad"]["leadingTies"], 3);
    EXPECT_EQ(tables[2]["paused"], true);
}

TEST(ControlApi, TheSameSeedDealsTheSameHands) {
    DemoProcess a({"--interval", "3600", "--seed", "777"}), b({"--interval", "3600", "--seed", "777"}),
        c({"--interval", "3600", "--seed", "778"});
    // The third program has another seed. Without it the test would also pass if the seed were
    // ignored and the same hands were dealt every time.
    for (auto* demo : {&a, &b, &c}) call(*demo, "POST", "/control/deal", R"({"count":30})");
    const auto first = call(a, "GET", "/control/history")["hands"];
    EXPECT_EQ(call(b, "GET", "/control/history")["hands"], first);
    EXPECT_NE(call(c, "GET", "/control/history")["hands"], first);
}

// One bad request and the reply it must get. The message is written without the line end that the
// server adds.
struct BadRequest {
    const char* method;
    const char* target;
    const char* body;
    int status;
    const char* message;
};

TEST(ControlApi, BadRequestsGetAClearErrorAndChangeNothing) {
    DemoProcess demo({"--interval", "3600", "--seed", "4"});
    // Two results are queued and one is dealt, so there is a hand on record and a result still
    // waiting when the bad requests arrive.
    call(demo, "POST", "/control/force", R"({"outcomes":"BP"})");
    call(demo, "POST", "/control/deal");
    const auto before = call(demo, "GET", "/control/history");

    const BadRequest cases[] = {
        {"POST", "/control/force", R"({"outcomes":"PX"})", 400,
         "outcomes must be a text of 1 to 500 letters P, B and T, like \"PBBT\""},
        {"POST", "/control/force", R"({"outcomes":""})", 400,
         "outcomes must be a text of 1 to 500 letters P, B and T, like \"PBBT\""},
        {"POST", "/control/force", R"({"outcome":"P"})", 400,
         "outcomes must be a text of 1 to 500 letters P, B and T, like \"PBBT\""},
        {"POST", "/control/force", R"(["P"])", 400, "the body must be a JSON object"},
        {"POST", "/control/deal", R"({"count":0})", 400, "count must be a whole number from 1 to 500"},
        {"POST", "/control/deal", R"({"count":"3"})", 400, "count must be a whole number from 1 to 500"},
        {"POST", "/control/deal", R"({"count":501})", 400, "count must be a whole number from 1 to 500"},
        {"GET", "/control/deal", "", 405, "method not allowed: use POST"},
        {"POST", "/control/history", "", 405, "method not allowed: use GET"},
        {"POST", "/control/deal?table=9", "", 404, "no such table: 9"},
        {"POST", "/control/shuffle", "", 404, "no such control: shuffle"},
        {"GET", "/table/1?skin=fancy", "", 400, "unknown skin \"fancy\": use main, coords, role, dots, canvas, discs, image, scrolled or scrolled-canvas"},
        {"GET", "/table/7", "", 404, "no such table: 7"},
        {"GET", "/table/1/road?skin=x", "", 400, "unknown skin \"x\": use main, coords, role, dots, canvas, discs, image, scrolled or scrolled-canvas"},
        {"GET", "/api/tables/x", "", 404, "no such table: x"},
        {"GET", "/nowhere", "", 404, "no such page: /nowhere"},
        {"DELETE", "/", "", 405, "method not allowed: use GET"},
    };
    for (const BadRequest& c : cases) {
        // Sent directly, since call() insists on status 200 and a JSON body.
        const auto reply = test::httpRequest(demo.port(), c.method, c.target, {}, c.body);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << " " << c.body;
        EXPECT_EQ(reply.body, std::string(c.message) + "\n") << c.method << " " << c.target << " " << c.body;
        EXPECT_EQ(reply.headers.value("Content-Type"), "text/plain; charset=utf-8");
    }
    // Kept out of the table above because just the start of this message is checked; the rest is
    // the parser's own wording.
    const auto notJson = test::httpRequest(demo.port(), "POST", "/control/force", {}, "PBBT");
    EXPECT_EQ(notJson.status, 400);
    EXPECT_EQ(notJson.body.rfind("the body is not JSON: ", 0), 0u) << notJson.body;
    // A 405 reply has to name the method that would work in its Allow header.
    EXPECT_EQ(test::httpRequest(demo.port(), "GET", "/control/deal").headers.value("Allow"), "POST");

    // Compares the whole history, cards included, so a hand dealt or lost by one of the bad
    // requests would show up here.
    EXPECT_EQ(call(demo, "GET", "/control/history"), before);
}

TEST(Pages, LobbyTableWindowAndScoreboardAreServedInEverySkin) {
    DemoProcess demo({"--interval", "3600", "--seed", "4"});
    for (const char* target : {"/", "/?autoopen=1&skin=dots", "/table/2", "/table/1?skin=coords", "/table/3/road",
                               "/table/1/road?skin=main", "/table/1/road?skin=role", "/table/1/road?skin=dots"}) {
        // These replies are HTML, so call(), which expects JSON, does not fit.
        const auto reply = test::httpRequest(demo.port(), "GET", target);
        EXPECT_EQ(reply.status, 200) << target;
        EXPECT_EQ(reply.headers.value("Content-Type"), "text/html; charset=utf-8") << target;
        EXPECT_EQ(reply.headers.value("Cache-Control"), "no-store") << target;
    }
    // The table window shows its scoreboard in a frame of the same origin, in the skin it was asked for.
    const auto table = test::httpRequest(demo.port(), "GET", "/table/1?skin=coords");
    EXPECT_NE(table.body.find(R"(<iframe id="roadFrame" name="roadFrame" title="Scoreboard" src="/table/1/road?skin=coords">)"),
              std::string::npos);
}

// Runs the program to its end with these options and gives its exit status and what it wrote.
std::pair<int, std::string> runToEnd(const std::vector<std::string>& args) {
    // mkdtemp writes the final name over the X letters, so it needs a string it may change;
    // afterwards pattern holds the real path.
    std::string pattern = (platform::tempDirectory() / "demo-cli-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {-1, "mkdtemp"};
    const std::filesystem::path out = std::filesystem::path(pattern) / "out";
    // The program path arrives as $0 and the options as "$@", so the shell passes them on unsplit.
    // Through exec the program takes the shell's place and its exit status is the one seen here.
    // Standard output is redirected first, so that 2>&1 sends errors to the same file.
    std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" >'" + out.string() + "' 2>&1",
                                          testing::demoBinary().string()};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    auto child = platform::startProcess("/bin/sh", shellArgs);
    if (!child) return {-1, child.error().message};
    auto ended = platform::waitProcess(*child);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    // A status of -1 stands for a run that could not be set up or waited for, apart from the 0, 1
    // and 2 the tests expect.
    return {ended ? ended->exitCode : -1, text.str()};
}

TEST(CommandLine, BadOptionsStopTheProgramWithAMessage) {
    const struct {
        std::vector<std::string> args;
        const char* firstLine;
    } cases[] = {
        {{"--port", "http"}, "demo-table: --port must be a number from 0 to 65535, not http"},
        {{"--port=70000"}, "demo-table: --port must be a number from 0 to 65535, not 70000"},
        {{"--interval", "0"}, "demo-table: --interval must be a number of seconds from 0.05 to 3600, not 0"},
        {{"--interval", "5s"}, "demo-table: --interval must be a number of seconds from 0.05 to 3600, not 5s"},
        {{"--seed", "-1"}, "demo-table: --seed must be a whole number from 0 to 18446744073709551615, not -1"},
        {{"--seed"}, "demo-table: --seed needs a value"},
        {{"--host", "0.0.0.0"}, "demo-table: unknown option --host"},
        {{"--open-tables", "17"}, "demo-table: --open-tables must be a number from 1 to 16, not 17"},
    };
    for (const auto& c : cases) {
        const auto [status, output] = runToEnd(c.args);
        EXPECT_EQ(status, 2) << c.firstLine;
        // The usage text follows the message, so the output is cut at the first line end before it
        // is compared.
        EXPECT_EQ(output.substr(0, output.find('\n')), c.firstLine);
        EXPECT_NE(output.find("usage: demo-table"), std::string::npos);
    }
    // Asking for help is no error: the same usage text comes with status 0 and no message before
    // it.
    const auto [status, output] = runToEnd({"--help"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.rfind("usage: demo-table [--port N] [--interval SECONDS] [--seed N] [--open-tables N] [--skin NAME]\n"
                           "                  [--game-origin URL [--launcher-origin URL]]\n",
                           0),
              0u)
        << output;
}

TEST(CommandLine, APortInUseEndsTheProgramWithStatusOne) {
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor binds it and listens until the test
    // ends, so the program started below finds it taken.
    boost::asio::ip::tcp::acceptor taken(io,
                                         boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    const auto port = std::to_string(taken.local_endpoint().port());
    const auto [status, output] = runToEnd({"--port", port});
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("[DEMO] Cannot serve the demo table: "), std::string::npos) << output;
}

} // namespace
} // namespace orvane::demo
