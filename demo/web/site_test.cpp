// The site's clock and control routes in-process, with the time handed in: no sleeping.

#include "base/json_read.hpp"
#include "web/site.hpp"

#include <gtest/gtest.h>

namespace orvane::demo {
namespace {

using namespace std::chrono_literals;

class SiteClock : public ::testing::Test {
protected:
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
    std::size_t hands(int table) {
        std::lock_guard lock(site->mu);
        return site->tables[table - 1].table.hands.size();
    }

    const Clock::time_point start = Clock::time_point{} + 1h;
    Clock::time_point now = start;
    std::unique_ptr<Site> site = makeSite(1, 5s, start);
    http::Handler handler = siteHandler(*site, [this] { return now; });
};

TEST_F(SiteClock, EachTableDealsOnceItsIntervalHasPassedAndTheTablesAreSpreadApart) {
    tick(*site, start + 4999ms);
    EXPECT_EQ(hands(1) + hands(2) + hands(3), 0u);
    tick(*site, start + 5s);
    EXPECT_EQ(hands(1), 1u);
    EXPECT_EQ(hands(2), 0u);
    tick(*site, start + 7s);
    EXPECT_EQ(hands(1), 1u);
    EXPECT_EQ(hands(2), 1u);
    EXPECT_EQ(hands(3), 0u);
    tick(*site, start + 10s);
    EXPECT_EQ(hands(1), 2u);
    EXPECT_EQ(hands(3), 1u);
}

TEST_F(SiteClock, APausedTableWaitsAndResumesOneIntervalLater) {
    post("/control/pause");
    tick(*site, start + 1min);
    EXPECT_EQ(hands(1), 0u);
    EXPECT_EQ(hands(2), 1u);

    now = start + 2min;
    post("/control/resume");
    tick(*site, now + 4s);
    EXPECT_EQ(hands(1), 0u);
    tick(*site, now + 5s);
    EXPECT_EQ(hands(1), 1u);
}

TEST_F(SiteClock, DealingOnDemandPutsTheNextClockHandAFullIntervalAway) {
    now = start + 3s;
    post("/control/deal");
    tick(*site, start + 5s);
    EXPECT_EQ(hands(1), 1u);
    tick(*site, start + 8s);
    EXPECT_EQ(hands(1), 2u);
}

TEST_F(SiteClock, AfterTheCutCardTheNextTickChangesTheShoeAndTheOneAfterDeals) {
    bool cutCardOut = false;
    for (int i = 0; i < 120 && !cutCardOut; ++i) {
        post("/control/deal");
        std::lock_guard lock(site->mu);
        cutCardOut = site->tables[0].table.shoe.cutCardOut();
    }
    ASSERT_TRUE(cutCardOut);
    tick(*site, start + 1min);
    EXPECT_EQ(hands(1), 0u);
    EXPECT_EQ(site->tables[0].table.shoeNumber, 2);
    tick(*site, start + 1min + 5s);
    EXPECT_EQ(hands(1), 1u);
}

} // namespace
} // namespace orvane::demo
