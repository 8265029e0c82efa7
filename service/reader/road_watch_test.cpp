// The observer of the document that gave the road, in a real Chromium: an element added to or taken
// from the road's document (or the same-origin frame it reads) brings the next pass forward; a text
// or an attribute that changes does not.

#include "reader/reader_test_support.hpp"
#include "reader/road_watch.hpp"
#include "reader/window_reading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::reader {
namespace {

using namespace std::chrono_literals;
using testing::FixtureSite;
using testing::TestBrowser;

struct Change {
    const char* what;
    const char* statement; // run with `doc` the road frame's document and `top` the page's
    bool bringsForward;
};

class RoadWatchTest : public ::testing::Test {
protected:
    void run(const std::string& statement) {
        auto done = cdp::evaluateBool(chrome.tab(), "(function (top, doc) { " + statement + "; return true; })"
                                                    "(document, document.getElementById('game').contentDocument)");
        ASSERT_TRUE(done) << done.error().message;
    }

    FixtureSite site{testing::testdataDir()};
    TestBrowser chrome;
};

// Each change on a freshly loaded page, all in one browser.
TEST_F(RoadWatchTest, OnlyElementsAddedOrTakenBringThePassForward) {
    for (const Change& change : {
             Change{"CellAddedInTheRoadFrame",
                    "doc.body.appendChild(doc.querySelector('svg[data-type=coordinates]').cloneNode(true))", true},
             Change{"CellTakenFromTheRoadFrame", "doc.querySelector('svg[data-type=coordinates]').remove()", true},
             Change{"ElementAddedInThePage", "top.body.appendChild(top.createElement('div'))", true},
             Change{"TextRewritten", "doc.body.querySelector('text').textContent = 'B'", false},
             Change{"AttributeSet", "doc.body.setAttribute('class', 'live'); top.body.className = 'x'", false},
         }) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(cdp::navigate(chrome.tab(), site.url("same_origin.html")));
        WindowReader window;
        RoadWatch watch;
        auto road = readWindowRoad(chrome.tab(), window);
        ASSERT_TRUE(road) << road.error().message;
        ASSERT_GE(road->reading.items->size(), enoughItems);
        watchRoadDocument(chrome.tab(), *road, watch);
        // Installing again (every pass does) adds no second observer: one change, one report.
        watchRoadDocument(chrome.tab(), *road, watch);
        beginPass(watch);

        run(change.statement);
        const auto stop = cdp::stopToken(chrome.tab());
        // Generous limits: the report comes at once on an idle machine.
        const bool reported =
            waitForChange(watch, stop, std::chrono::steady_clock::now() + (change.bringsForward ? 10s : 1500ms));
        EXPECT_EQ(reported, change.bringsForward);

        endRoadWatch(chrome.tab(), watch);
        endWindowReader(chrome.tab(), window);
    }
}

// The watch reaches the reader's own world only: the page's runtime stays off, so what the page logs
// and the worlds it makes are never sent to the reader, and the change is still reported.
TEST_F(RoadWatchTest, ThePagesRuntimeStaysOff) {
    ASSERT_TRUE(cdp::navigate(chrome.tab(), site.url("same_origin.html")));
    struct Seen {
        std::mutex m;
        std::vector<std::string> methods;
    };
    // The handler stays with the tab for the browser's life: what it writes to outlives the test's body.
    auto seen = std::make_shared<Seen>();
    ASSERT_TRUE(cdp::listen(chrome.tab(), [seen](const cdp::Event& e) {
        std::lock_guard lock(seen->m);
        seen->methods.push_back(e.method);
    }));
    WindowReader window;
    RoadWatch watch;
    auto road = readWindowRoad(chrome.tab(), window);
    ASSERT_TRUE(road) << road.error().message;
    watchRoadDocument(chrome.tab(), *road, watch);
    beginPass(watch);

    run("console.log('x'.repeat(1 << 16)); top.body.appendChild(top.createElement('iframe'))");
    const auto stop = cdp::stopToken(chrome.tab());
    EXPECT_TRUE(waitForChange(watch, stop, std::chrono::steady_clock::now() + 10s));
    {
        std::lock_guard lock(seen->m);
        EXPECT_TRUE(std::ranges::none_of(seen->methods, [](const std::string& m) {
            return m.starts_with("Runtime.") && m != "Runtime.bindingCalled";
        })) << ::testing::PrintToString(seen->methods);
    }
    endRoadWatch(chrome.tab(), watch);
    endWindowReader(chrome.tab(), window);
}

// Watches begin and end one after another while the page reports changes without pause: a report that
// the browser delivers as a watch ends must not reach the watch that is gone (the sanitizer build
// catches such a use).
TEST_F(RoadWatchTest, WatchesEndWhileChangesAreReported) {
    ASSERT_TRUE(cdp::navigate(chrome.tab(), site.url("same_origin.html")));
    run("setInterval(() => { const e = doc.createElement('i'); doc.body.appendChild(e); e.remove(); }, 2)");
    WindowReader window;
    auto road = readWindowRoad(chrome.tab(), window);
    ASSERT_TRUE(road) << road.error().message;
    const auto stop = cdp::stopToken(chrome.tab());
    for (int i = 0; i < 60; ++i) {
        auto watch = std::make_unique<RoadWatch>();
        watchRoadDocument(chrome.tab(), *road, *watch);
        beginPass(*watch);
        EXPECT_TRUE(waitForChange(*watch, stop, std::chrono::steady_clock::now() + 10s)) << "watch " << i;
        endRoadWatch(chrome.tab(), *watch);
        watch.reset();
    }
    endWindowReader(chrome.tab(), window);
}

} // namespace
} // namespace orvane::reader
