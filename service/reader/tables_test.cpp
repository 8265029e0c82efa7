/*
 * Checks how windows are matched to tables, how tables get their names, when closed ones leave the
 * list, which one has the focus, and how the list is written as JSON. The state behind these calls
 * outlives a test, so the fixture resets it around each one. A typical test picks the mode, takes
 * tables with tableForNewWindow, names them through setRoadSource, and feeds them roads through
 * updateSvgData. It then reads the outcome back through the list, the focus or the published road.
 * Time limits are tested by ageing a table instead of sleeping.
 */
#include "reader/tables.hpp"

#include "base/log.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace orvane::road {
namespace {

using namespace std::chrono_literals;

// Sides alternate from player, numbered from 0: hands(3) gives P, B, P. Only the length matters to
// these tests.
Road hands(int n) {
    Road r;
    for (int i = 0; i < n; ++i)
        r.push_back(SVGData{std::to_string(i), "0", i % 2 ? "B" : "P", i % 2 ? "banker" : "player", "", ""});
    return r;
}

// The reset before a test covers state left by other suites in the same program; the one after
// keeps the mode and tables set here from reaching them.
class Tables : public ::testing::Test {
protected:
    void SetUp() override { resetTablesForTests(); }
    void TearDown() override { resetTablesForTests(); }

    // Keeps the list's own order, so comparing the result checks the order as well as the names.
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& t : listTables())
            out.push_back(t.id);
        return out;
    }
    log::Capture logs;
};

TEST_F(Tables, NewestModeReadsEveryWindowIntoTheOneMainTable) {
    auto first = tableForNewWindow();
    auto second = tableForNewWindow();
    EXPECT_EQ(first, mainTable());
    EXPECT_EQ(second, mainTable());
    setRoadSource(*second, "http://site/table/2?session=9#top", "Table two");
    updateSvgData(*second, hands(3));
    const auto list = listTables();
    ASSERT_EQ(list.size(), 1u);
    // The id drops the query and the fragment, so a new session value does not rename the table,
    // while url keeps both.
    EXPECT_EQ(list[0].id, "http://site/table/2");
    EXPECT_EQ(list[0].url, "http://site/table/2?session=9#top");
    EXPECT_EQ(list[0].title, "Table two");
    EXPECT_EQ(list[0].hands, 3);
    EXPECT_TRUE(list[0].focused);
    EXPECT_EQ(tablesJson({}), "[]");
}

TEST_F(Tables, AllModeNamesEachWindowAndSuffixesASecondWindowOnTheSameAddress) {
    setTablesMode(TablesMode::All);
    auto a = tableForNewWindow();
    auto b = tableForNewWindow();
    auto c = tableForNewWindow();
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, mainTable());
    setRoadSource(*a, "http://site/table/1?skin=x");
    setRoadSource(*b, "http://site/table/1?skin=y");
    setRoadSource(*c, "http://site/table/2");
    // Without their queries, the first two addresses are equal, so the later one gets " (2)"; the
    // third is free and stays plain.
    EXPECT_EQ(ids(), (std::vector<std::string>{"http://site/table/1", "http://site/table/1 (2)", "http://site/table/2"}));
    // Reading the same address again keeps the name.
    setRoadSource(*b, "http://site/table/1?skin=z");
    EXPECT_EQ(tableIdOf(*b), "http://site/table/1 (2)");
    EXPECT_EQ(findTable("http://site/table/1 (2)"), b);
    EXPECT_EQ(findTable("http://site/table/9"), nullptr);
    EXPECT_EQ(findTable(""), nullptr);

    // A closed table stays listed as closed; a new window on its address takes its name.
    closeTable(*a);
    auto again = tableForNewWindow();
    EXPECT_EQ(listTables().front().state, TableState::Closed);
    setRoadSource(*again, "http://site/table/1");
    EXPECT_EQ(tableIdOf(*again), "http://site/table/1");
    // The closed entry has left the list along with its name. The new window comes last, and the
    // second one keeps its " (2)" although the first has gone.
    EXPECT_EQ(ids(), (std::vector<std::string>{"http://site/table/1 (2)", "http://site/table/2", "http://site/table/1"}));
}

TEST_F(Tables, AClosedTableIsListedForTenMinutesThenForgotten) {
    setTablesMode(TablesMode::All);
    auto closed = tableForNewWindow();
    auto open = tableForNewWindow();
    setRoadSource(*closed, "http://site/table/1");
    setRoadSource(*open, "http://site/table/2");
    closeTable(*closed);
    // One second short of the limit, the table can still be listed and found. Ageing adds up, so
    // the further second below brings it to the limit.
    ageTableForTests(*closed, closedKeptFor - 1s);
    EXPECT_EQ(ids(), (std::vector<std::string>{"http://site/table/1", "http://site/table/2"}));
    EXPECT_EQ(listTables().front().state, TableState::Closed);
    EXPECT_EQ(findTable("http://site/table/1"), closed);
    ageTableForTests(*closed, 1s);
    EXPECT_EQ(findTable("http://site/table/1"), nullptr);
    EXPECT_EQ(ids(), (std::vector<std::string>{"http://site/table/2"}));
}

TEST_F(Tables, AtMostSixteenWindowsAreReadAndAClosedOneMakesRoom) {
    setTablesMode(TablesMode::All);
    std::vector<TablePtr> open;
    for (std::size_t i = 0; i < maxTables; ++i)
        open.push_back(tableForNewWindow());
    for (const auto& t : open)
        ASSERT_TRUE(t);
    // A null table is the refusal, so a caller has to check for it before use.
    EXPECT_EQ(tableForNewWindow(), nullptr);
    // Closed tables do not count towards the limit: closing one of the sixteen lets in one new
    // window, and the next is refused again.
    closeTable(*open[3]);
    EXPECT_NE(tableForNewWindow(), nullptr);
    EXPECT_EQ(tableForNewWindow(), nullptr);
}

TEST_F(Tables, FocusIsTheNewestWindowThatHasShownARoad) {
    setTablesMode(TablesMode::All);
    auto older = tableForNewWindow();
    auto newer = tableForNewWindow();
    setRoadSource(*older, "http://site/table/1");
    setRoadSource(*newer, "http://site/table/2");
    // Before any road the main table answers: an empty road.
    EXPECT_EQ(focusedTable(), mainTable());
    // The older window gets the focus although the newer one is open, because the newer has no
    // road yet.
    updateSvgData(*older, hands(4));
    EXPECT_EQ(focusedTable(), older);
    updateSvgData(*newer, hands(2));
    EXPECT_EQ(focusedTable(), newer);
    EXPECT_EQ(focusedTableId(), "http://site/table/2");
    EXPECT_EQ(publishedRoad()->size(), 2u);
    // A closed window gives the focus back to the newest open one.
    closeTable(*newer);
    EXPECT_EQ(focusedTable(), older);
    const auto list = listTables();
    ASSERT_EQ(list.size(), 2u);
    // The list stays in opening order whatever the focus, so the older table is first.
    EXPECT_TRUE(list[0].focused);
    EXPECT_FALSE(list[1].focused);
    EXPECT_EQ(list[1].state, TableState::Closed);
}

TEST_F(Tables, EachTableKeepsItsOwnRoadAndNewShoeRule) {
    setTablesMode(TablesMode::All);
    auto a = tableForNewWindow();
    auto b = tableForNewWindow();
    setRoadSource(*a, "http://site/table/1");
    setRoadSource(*b, "http://site/table/2");
    updateSvgData(*a, hands(12));
    // Drops the lines logged for the first table's 12 hands, so the checks below see only what the
    // second table's road causes.
    logs.clear();
    // Another table's first road is its own first reading, not a shrunken road of the first table.
    updateSvgData(*b, hands(3));
    EXPECT_TRUE(logs.contains("[SESSION] First data received, considering it a new session. New data count: 3"));
    EXPECT_FALSE(
        logs.contains("[SESSION] Data count drastically decreased from 12 to 3, considering it a new session."));
    EXPECT_EQ(publishedRoad(*a)->size(), 12u);
    EXPECT_EQ(publishedRoad(*b)->size(), 3u);

    const auto list = listTables();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].hands, 12);
    ASSERT_TRUE(list[0].lastHandAt);
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // lastHandAt is in milliseconds since the Unix epoch; the minute of slack allows for a slow
    // run.
    EXPECT_LE(now - *list[0].lastHandAt, 60'000);
}

TEST_F(Tables, AReadingNeverWaitsForAnotherTablesRoadLock) {
    setTablesMode(TablesMode::All);
    auto busy = tableForNewWindow();
    auto other = tableForNewWindow();
    setRoadSource(*busy, "http://site/table/1");
    setRoadSource(*other, "http://site/table/2");
    // A computation holds the busy table's road lock for as long as it runs.
    std::lock_guard computing(busy->mu);
    // Runs on a second thread because this one keeps the busy table's lock until the test ends.
    // Listing covers both tables, so it too must manage without that lock.
    auto reading = std::async(std::launch::async, [&] {
        updateSvgData(*other, hands(5));
        recordReadingTime(*other, std::chrono::system_clock::now());
        return listTables().size();
    });
    ASSERT_EQ(reading.wait_for(30s), std::future_status::ready) << "the reading waited for the other table";
    EXPECT_EQ(reading.get(), 2u);
    EXPECT_EQ(publishedRoad(*other)->size(), 5u);
}

TEST_F(Tables, WireFormOfTheList) {
    setTablesMode(TablesMode::All);
    auto a = tableForNewWindow();
    setRoadSource(*a, "http://site/table/\"1\"", "Baccarat <1>");
    EXPECT_EQ(tablesJson(listTables()),
              R"([{"id":"http://site/table/\"1\"","title":"Baccarat \u003c1\u003e","url":"http://site/table/\"1\"",)"
              R"("hands":0,"ties":null,"lastHandAt":null,"state":"reading","focused":false}])");
    // A table not read for a minute is stale; a road read makes it reading again.
    ageTableForTests(*a, staleAfter);
    EXPECT_EQ(listTables().front().state, TableState::Stale);
    updateSvgData(*a, hands(1));
    EXPECT_EQ(listTables().front().state, TableState::Reading);
}

TEST_F(Tables, TheListShowsAPagesTitleAndAddressWithoutControlsAndCut) {
    setTablesMode(TablesMode::All);
    auto a = tableForNewWindow();
    // A title that would turn the rest of a line around, break it, or ring a terminal's bell.
    setRoadSource(*a, "http://site/t/1?q=\u202e\x07", "Table\u202e 1\n\x07" + std::string(500, 'x'));
    const auto list = listTables();
    ASSERT_EQ(list.size(), 1u);
    // The direction mark, newline and bell are removed before the cut: "Table 1" takes 7 bytes,
    // and the x's fill the rest up to maxTitleBytes.
    EXPECT_EQ(list[0].title, "Table 1" + std::string(maxTitleBytes - 7, 'x'));
    EXPECT_EQ(list[0].url, "http://site/t/1?q=");
    EXPECT_EQ(list[0].id, "http://site/t/1");
}

TEST_F(Tables, ModeNames) {
    EXPECT_EQ(parseMode("newest"), TablesMode::Newest);
    EXPECT_EQ(parseMode("all"), TablesMode::All);
    // Matching is exact: another case or a trailing space gives no mode at all, not a default one.
    for (const char* bad : {"", "All", "every", "newest "})
        EXPECT_EQ(parseMode(bad), std::nullopt) << bad;
    EXPECT_EQ(modeName(TablesMode::All), "all");
    EXPECT_EQ(modeName(TablesMode::Newest), "newest");
}

} // namespace
} // namespace orvane::road
