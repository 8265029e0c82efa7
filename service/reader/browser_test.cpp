// The DevTools client against a real Chromium (without a window).

#include "reader/reader.hpp"
#include "reader/reader_test_support.hpp"
#include "reader/tables.hpp"
#include "reader/tie_reading.hpp"

#include "reader/cdp_socket.hpp"

#include "base/log.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace orvane::reader {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;
using testing::FixtureSite;
using testing::processesMentioning;
using testing::TestBrowser;

// Asks the browser for its current list of targets and looks for the id in it. A call that fails
// or times out also gives false, just like a target that is gone.
bool targetExists(const cdp::Browser& browser, const std::string& id) {
    // Nothing requests a stop on this source, so only the 5 s limit bounds the call.
    std::stop_source never;
    auto reply = browser.connection->call("Target.getTargets", json::object(), "", never.get_token(), 5s);
    if (!reply) return false;
    for (const auto& info : (*reply)["targetInfos"])
        if (info.value("targetId", std::string()) == id) return true;
    return false;
}

// Opens a tab at the url and returns its target id. A failure is recorded against the running test
// and gives an empty id, but does not end the test, since EXPECT lets it go on.
std::string createTarget(const cdp::Browser& browser, const std::string& url) {
    std::stop_source never;
    auto reply = browser.connection->call("Target.createTarget", {{"url", url}}, "", never.get_token(), 5s);
    EXPECT_TRUE(reply) << reply.error().message;
    return reply ? reply->value("targetId", std::string()) : std::string();
}

// GoogleTest builds a new fixture for each test, so tests share neither tabs nor a browser
// process. Members are destroyed in reverse order, so the browser ends before the site that serves
// its pages; keep site declared first.
class BrowserTest : public ::testing::Test {
protected:
    FixtureSite site{testing::testdataDir()};
    TestBrowser chrome;
};

TEST_F(BrowserTest, NavigateReportsTheBrowsersErrorText) {
    auto ok = cdp::navigate(chrome.tab(), site.url("mixed.html"));
    ASSERT_TRUE(ok) << ok.error().message;
    auto title = cdp::evaluateString(chrome.tab(), "document.title");
    ASSERT_TRUE(title) << title.error().message;
    EXPECT_EQ(*title, "mixed with ties");

    // The top-level name .invalid is reserved and never resolves, so the lookup fails whatever
    // network the test runs on.
    auto unresolved = cdp::navigate(chrome.tab(), "http://nonexistent.invalid/");
    ASSERT_FALSE(unresolved);
    EXPECT_EQ(unresolved.error().message, "page load error net::ERR_NAME_NOT_RESOLVED");

    // A navigation within the document has no load of its own and still returns.
    auto hash = cdp::navigate(chrome.tab(), site.url("mixed.html#later"));
    // The address differs from the loaded one only after the #, so the browser keeps the document.
    // A navigate that waited for a load event here would wait for one that does not come.
    EXPECT_TRUE(hash) << hash.error().message;
}

TEST_F(BrowserTest, EvaluateDecodesValuesAndRejectsWrongShapes) {
    ASSERT_TRUE(cdp::navigate(chrome.tab(), site.url("empty.html")));
    auto yes = cdp::evaluateBool(chrome.tab(), "document.querySelector('p') !== null");
    ASSERT_TRUE(yes);
    EXPECT_TRUE(*yes);
    auto records = cdp::evaluateRecords(chrome.tab(), "[{a: 'x', b: ''}, {}]");
    ASSERT_TRUE(records);
    // An empty string is kept as a value, and an object without members gives an empty record;
    // neither is dropped from the list.
    EXPECT_EQ(*records, (std::vector<cdp::TextRecord>{{{"a", "x"}, {"b", ""}}, {}}));

    struct Bad {
        const char* expression;
        const char* message;
    };
    // One wrong shape at each depth: a member that is not a string, a result that is not an array,
    // an element that is not an object. The message has to say which of them was met.
    for (const Bad& bad : {Bad{"[{a: 1}]", "evaluate: member \"a\" is a number, not a string"},
                           Bad{"'text'", "evaluate: expected an array of records, got string"},
                           Bad{"[1]", "evaluate: expected a record, got number"}}) {
        auto r = cdp::evaluateRecords(chrome.tab(), bad.expression);
        ASSERT_FALSE(r) << bad.expression;
        EXPECT_EQ(r.error().message, bad.message);
    }
    // JSON has no undefined, so the value is reported as null. It must be an error and not pass
    // for false.
    auto notBool = cdp::evaluateBool(chrome.tab(), "undefined");
    ASSERT_FALSE(notBool);
    EXPECT_EQ(notBool.error().message, "evaluate: expected a boolean, got null");

    auto thrown = cdp::evaluate(chrome.tab(), "(function () { throw new Error('boom'); })()");
    ASSERT_FALSE(thrown);
    // Only this part of the message is required, because the browser may add more, such as a stack
    // trace, around the thrown text.
    EXPECT_NE(thrown.error().message.find("Error: boom"), std::string::npos) << thrown.error().message;
}

// What the service reads from a page (its title, address, tie marks, whether it holds a frame) is
// asked in the service's own world: a page that replaces the globals those questions use changes no
// answer, and a navigation, which takes the world away with its document, costs nothing.
TEST_F(BrowserTest, TheServicesWorldIsOutOfThePagesReach) {
    ASSERT_TRUE(cdp::navigate(chrome.tab(), site.url("tie_marks.html")));
    auto ties = readTies(chrome.tab());
    ASSERT_TRUE(ties) << ties.error().message;
    ASSERT_EQ(*ties, (std::vector<road::TieMark>{{"0", "0", 1}, {"1", "0", 2}}));
    // Replaces in the page's own world what a reading script would lean on: the title getter, the
    // selectors, the array helpers and JSON.stringify. The closing true gives the evaluation a
    // plain result to return.
    ASSERT_TRUE(cdp::evaluate(chrome.tab(),
                              "Object.defineProperty(document, 'title', {get: () => '<b>' + 'x'.repeat(1 << 20)});"
                              " document.querySelector = document.querySelectorAll = () => { throw new Error('no'); };"
                              " Array.prototype.map = Array.from = undefined; JSON.stringify = () => 7; true"));
    // Proves that the replacement took effect, without which the checks below would show nothing.
    // The faked title is "<b>", 3 characters, plus 1048576 times x, so 1048579 in all.
    ASSERT_EQ(cdp::evaluateString(chrome.tab(), "document.title").value_or("").size(), (1u << 20) + 3) << "the page's world is broken";

    auto title = cdp::evaluateString(chrome.tab(), "document.title", cdp::World::service);
    ASSERT_TRUE(title) << title.error().message;
    EXPECT_EQ(*title, "tie marks");
    auto href = cdp::evaluateString(chrome.tab(), "location.href", cdp::World::service);
    ASSERT_TRUE(href) << href.error().message;
    EXPECT_EQ(*href, site.url("tie_marks.html"));
    // The tie marks are read again by the same function as before the change and must be equal,
    // which shows that readTies does not go through the page's replaced globals either.
    auto again = readTies(chrome.tab());
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, *ties);

    // The new document comes with no service world from the one before. The next two questions
    // must work at once, with no step in between to set it up again.
    ASSERT_TRUE(cdp::navigate(chrome.tab(), site.url("empty.html")));
    auto present = cdp::evaluateBool(chrome.tab(), "document.querySelector('p') !== null", cdp::World::service);
    ASSERT_TRUE(present) << present.error().message;
    EXPECT_TRUE(*present);
    EXPECT_EQ(cdp::evaluateString(chrome.tab(), "location.href", cdp::World::service).value_or(""), site.url("empty.html"));
}

TEST_F(BrowserTest, CancelEndsAWaitingActionAndLaterOnes) {
    ASSERT_TRUE(cdp::navigate(chrome.tab(), site.url("empty.html")));
    // A second context on the same tab, so that the cancel below is aimed at this one and not at
    // the context the fixture holds.
    auto window = cdp::targetContext(chrome.tab(), cdp::targetId(chrome.tab()));
    ASSERT_TRUE(cdp::evaluate(window, "1"));
    std::optional<Result<void>> waited;
    // waitReady blocks until the selector matches, and this one matches nothing on the page, so
    // only the cancel can end it. It therefore needs a thread of its own.
    std::thread waiter([&] { waited = cdp::waitReady(window, "#never-there"); });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(waited.has_value());
    cdp::cancel(window);
    // The join returns only once waitReady has ended, so a cancel that failed to wake it would
    // hang the test here.
    waiter.join();
    ASSERT_TRUE(waited.has_value());
    ASSERT_FALSE(*waited);
    EXPECT_EQ(waited->error().message, "context canceled");
    // Cancelling is lasting: an action begun afterwards fails with the same message and is not
    // sent to the tab as if nothing had happened.
    auto later = cdp::evaluate(window, "1");
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().message, "context canceled");
}

TEST_F(BrowserTest, EndingAContextClosesItsTargetOnlyIfItAttached) {
    // Two equal tabs, each with a context of its own. Only the first context runs an action, which
    // attaches it to its target; the second is cancelled without having been used.
    std::string used = createTarget(*chrome.browser(), "about:blank");
    std::string untouched = createTarget(*chrome.browser(), "about:blank");
    auto usedContext = cdp::targetContext(chrome.tab(), used);
    auto untouchedContext = cdp::targetContext(chrome.tab(), untouched);
    ASSERT_TRUE(cdp::evaluate(usedContext, "1"));

    cdp::cancel(usedContext);
    cdp::cancel(untouchedContext);
    EXPECT_TRUE(eventually([&] { return !targetExists(*chrome.browser(), used); }, 10s));
    // That something does not happen cannot be waited for, so a wrong close gets half a second to
    // show before the second tab is looked up.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(targetExists(*chrome.browser(), untouched));
}

TEST_F(BrowserTest, TargetEventsReachTheFirstTabInOrder) {
    std::mutex m;
    std::vector<std::string> created;
    // The handler can run while the test body reads the list, so both take m before touching
    // created.
    auto id = cdp::listen(chrome.tab(), [&](const cdp::Event& e) {
        if (e.method != "Target.targetCreated") return;
        std::lock_guard lock(m);
        created.push_back(e.params["targetInfo"].value("targetId", std::string()));
    });
    ASSERT_TRUE(id);
    std::vector<std::string> opened;
    // Each createTarget waits for its reply before the next begins, so the order of opened is the
    // order in which the browser made the tabs.
    for (int i = 0; i < 3; ++i) opened.push_back(createTarget(*chrome.browser(), "about:blank"));
    // The browser announces targets of its own too (workers, spare renderers, sometimes late under
    // load); only the order of the tabs this test opened is checked.
    auto ours = [&] {
        // Filters created without locking, so the caller must hold m; both uses below do. The
        // order of arrival is kept, which is what the last check compares.
        std::vector<std::string> seen;
        for (const auto& id : created)
            if (std::ranges::find(opened, id) != opened.end()) seen.push_back(id);
        return seen;
    };
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return ours().size() >= opened.size();
    }, 10s));
    std::lock_guard lock(m);
    EXPECT_EQ(ours(), opened);
}

// What a page can make as large or as frequent as it likes never reaches the reader whole: its console
// output and exceptions are dropped unread, and an answer past the message limit is read past, its
// command left unanswered, the connection kept.
TEST_F(BrowserTest, APagesConsoleAndOversizedAnswersAreDroppedAndTheConnectionKept) {
    // Capturing has to begin before the oversized answer is provoked, as the log line about it is
    // looked for at the end.
    log::Capture logs;
    ASSERT_TRUE(cdp::navigate(chrome.tab(), site.url("mixed.html")));
    auto session = cdp::sessionOf(chrome.tab());
    ASSERT_TRUE(session) << session.error().message;
    auto& connection = *cdp::connectionOf(chrome.tab());
    // The handler stays with the tab for the browser's life: what it writes to outlives the test's body.
    struct Seen {
        std::mutex m;
        std::vector<std::string> methods;
    };
    auto seen = std::make_shared<Seen>();
    auto id = cdp::listen(chrome.tab(), [seen](const cdp::Event& e) {
        std::lock_guard lock(seen->m);
        seen->methods.push_back(e.method);
    });
    ASSERT_TRUE(id);
    auto& m = seen->m;
    auto& methods = seen->methods;
    std::stop_source never;
    // The browser sends console and exception events only once the Runtime domain is enabled.
    // Without this call their absence below would prove nothing.
    ASSERT_TRUE(connection.call("Runtime.enable", json::object(), *session, never.get_token(), 10s));
    // Gives the page a function probe whose call arrives as a Runtime.bindingCalled event. It
    // serves as a marker that later events still get through.
    ASSERT_TRUE(connection.call("Runtime.addBinding", {{"name", "probe"}}, *session, never.get_token(), 10s));
    // The order matters: three console messages of 1 MiB at once, then an exception from a timer
    // at 0 ms, then the marker at 50 ms. When the marker has arrived, the events that should be
    // dropped have had their turn before it.
    ASSERT_TRUE(cdp::evaluate(chrome.tab(), "for (let i = 0; i < 3; ++i) console.log('x'.repeat(1 << 20));"
                                            "setTimeout(() => { throw new Error('page'); }, 0);"
                                            "setTimeout(() => probe('after'), 50); true"));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return std::ranges::find(methods, "Runtime.bindingCalled") != methods.end();
    }, 10s));
    {
        std::lock_guard lock(m);
        for (const auto& method : methods) {
            EXPECT_NE(method, "Runtime.consoleAPICalled");
            EXPECT_NE(method, "Runtime.exceptionThrown");
        }
    }

    // The string alone is one character longer than the message limit, so its answer is over the
    // limit before the JSON around it is counted.
    auto huge = connection.call("Runtime.evaluate",
                                {{"expression", "'x'.repeat(" + std::to_string(cdp::maxMessageBytes + 1) + ")"},
                                 {"returnByValue", true}},
                                *session, never.get_token(), 5s);
    ASSERT_FALSE(huge);
    // As the answer is dropped, nothing completes the call and it runs to its 5 s limit. The
    // caller sees an ordinary timeout, not a closed connection.
    EXPECT_EQ(huge.error().message, "context deadline exceeded");
    // Uses the same connection after the dropped answer. A reader that had lost its place in the
    // stream could not match this reply to its command.
    auto small = cdp::evaluate(chrome.tab(), "6 * 7");
    ASSERT_TRUE(small) << small.error().message;
    EXPECT_EQ(*small, 42);
    EXPECT_TRUE(eventually([&] {
        return std::ranges::any_of(logs.lines(), [](const std::string& l) { return l.starts_with("[CRAWLER] 브라우저 메시지가 "); });
    }, 5s));
}

// In mode "newest" a window that a newer one replaces is closed, also when it is replaced before its
// watch's first pass reached it.
TEST_F(BrowserTest, EachNewWindowClosesTheOneBeforeInModeNewest) {
    // The road state is shared by the whole process, so it is reset before the test and again
    // after it, to keep tests from seeing each other's windows.
    road::resetForTests();
    // Watching starts before the first tab is opened, so that each of the 50 is seen as a new
    // window.
    ASSERT_TRUE(watchWindowsOf(chrome.tab()));
    std::vector<std::string> opened;
    for (int i = 0; i < 50; ++i) {
        opened.push_back(createTarget(*chrome.browser(), site.url("empty.html")));
        // The short gap lets a newer window arrive while the one before may still be starting, the
        // case named above.
        std::this_thread::sleep_for(100ms);
    }
    auto stillOpen = [&] {
        std::vector<std::string> out;
        std::stop_source never;
        auto reply = chrome.browser()->connection->call("Target.getTargets", json::object(), "", never.get_token(), 5s);
        // A failed call yields one entry that is no target id. An empty list would read as "all
        // closed"; this text cannot equal the expected id, so eventually asks again.
        if (!reply) return std::vector<std::string>{"getTargets: " + reply.error().message};
        for (const auto& info : (*reply)["targetInfos"])
            if (std::ranges::find(opened, info.value("targetId", std::string())) != opened.end())
                out.push_back(info.value("targetId", std::string()));
        return out;
    };
    // The comparison is exact: the last of the 50 must still be open and the other 49 gone.
    // Closing too many fails it just as closing too few does.
    EXPECT_TRUE(eventually([&] { return stillOpen() == std::vector<std::string>{opened.back()}; }, 20s))
        << stillOpen().size() << " of the 50 windows are open";
    // The watches are ended while the state they work with is still in place; only then is it
    // reset.
    endWatchesForTests();
    road::resetForTests();
}

TEST_F(BrowserTest, ABrowserThatDiesFailsActionsWithoutHarm) {
    ASSERT_TRUE(cdp::navigate(chrome.tab(), site.url("empty.html")));
    // Ends the whole process group, as Chromium runs its renderers and other helpers as separate
    // processes.
    ASSERT_TRUE(platform::terminateProcessGroup(chrome.browser()->pid));
    // The socket notices the death a moment later. Waiting for that makes the next call meet a
    // closed connection, not one that is just breaking.
    EXPECT_TRUE(eventually([&] { return !chrome.browser()->connection->isOpen(); }, 10s));
    auto after = cdp::evaluate(chrome.tab(), "1");
    ASSERT_FALSE(after);
    // rfind from position 0 can match only at the start, so this asks whether the message begins
    // with "websocket: ". What follows depends on how the connection ended.
    EXPECT_EQ(after.error().message.rfind("websocket: ", 0), 0u) << after.error().message;
}

// Uses no fixture, because the browser has to be destroyed inside the test for its traces to be
// checked afterwards.
TEST(BrowserLaunch, KillingLeavesNoProcessAndNoProfile) {
    std::filesystem::path profile;
    {
        TestBrowser chrome;
        // Kept outside the inner block, since the browser object that knows the path is gone when
        // it is needed again.
        profile = chrome.browser()->profileDir;
        EXPECT_TRUE(std::filesystem::is_directory(profile));
        // Shows that the search finds the running browser by its profile path, so that the empty
        // result after the block means the processes have ended.
        EXPECT_FALSE(processesMentioning(profile.string()).empty());
    }
    EXPECT_TRUE(eventually([&] { return processesMentioning(profile.string()).empty(); }, 10s));
    EXPECT_FALSE(std::filesystem::exists(profile));
}

TEST(BrowserLaunch, FindsTheConfiguredOrTheFirstInstalledBrowser) {
    testing::TempDir dir("find-browser");
    // Makes an empty script with the execute bit set, enough to be found as a program; it is not
    // run here.
    auto makeProgram = [&](const std::string& name) {
        auto path = dir.path() / name;
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    };
    makeProgram("chromium");
    auto chrome = makeProgram("google-chrome-stable");
    // Copied into a string before PATH is changed, because setenv may invalidate the pointer
    // getenv returned. An unset PATH gives null, which a string must not be built from.
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.path().c_str(), 1);

    // With no browser configured, PATH is searched, and it holds only the temporary folder. Both
    // programs are there, and google-chrome-stable has to win over chromium.
    auto found = cdp::findBrowser("");
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(*found, chrome);
    // A configured path beats the search order: chromium is returned although the search would
    // pick the other one.
    auto configured = cdp::findBrowser((dir.path() / "chromium").string());
    ASSERT_TRUE(configured);
    EXPECT_EQ(*configured, dir.path() / "chromium");
    // A configured browser that does not exist is an error. There is no silent fall back to the
    // search, which would still find google-chrome-stable here.
    auto missing = cdp::findBrowser("/no/such/browser");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "browser not found: /no/such/browser");
    ::setenv("PATH", savedPath.c_str(), 1);
}

} // namespace
} // namespace orvane::reader
