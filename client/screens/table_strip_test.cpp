// The table strip and the reading-mode switch on the real dashboard and provider, the service played
// by a scripted server on loopback.
#include "screens/dashboard_cards.hpp"
#include "screens/dashboard_screen.hpp"
#include "screens/table_strip.hpp"
#include "screens/tables_mode_card.hpp"
#include "screens/theme_switch.hpp"
#include "sections/big_road.hpp"
#include "testing/dashboard_fixture.hpp"
#include "testing/wait.hpp"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>

namespace tivra {
namespace {

using namespace std::chrono_literals;
using testing::roadJson;
using testing::roadOf;
using testing::tablePath;
using testing::table1;
using testing::table2;
using testing::table3;
using testing::table3b;
using testing::TableRow;

// Between them the rows cover what a chip can show: the focused table, a title too long for it, a
// stopped one and a closed one. The last two share a title, so only the id tells them apart.
const std::vector<TableRow> fourTables{
    {table1, QStringLiteral("스피드 바카라 A"), 24, QStringLiteral("reading"), true},
    {table2, QStringLiteral("코리안 스피드 바카라 VIP 라운지 — 아주 긴 테이블 이름"), 13},
    // Its tie marks counted two ties: the chip counts them with the hands, as the summary does.
    {table3, QStringLiteral("바카라 스퀴즈"), 9, QStringLiteral("stale"), false, 2},
    {table3b, QStringLiteral("바카라 스퀴즈"), 31, QStringLiteral("closed")},
};

// Puts the replies in place before a dashboard exists. Each test then chooses its table list,
// replaces a reply where it needs to, and calls openDashboard() and poll() itself.
class TableStripOnDashboard : public testing::DashboardTest {
protected:
    void SetUp() override
    {
        DashboardTest::SetUp();
        askForTables = true;
        // The same 24 hands are served with and without a table in the request, so the dashboard
        // has a road even when the service lists no tables.
        serveRoad(roadOf("PPBBBPBPPPPPPPBBPBPBBPBP", "4"));
        server.setReply(tablePath("/api/svgdata", table1), {200, roadJson(roadOf("PPBBBPBPPPPPPPBBPBPBBPBP", "4"))});
        server.setReply(tablePath("/api/svgdata", table2), {200, roadJson(roadOf("BBBPPBPBBBBBP", "2"))});
        server.setReply(tablePath("/api/svgdata", table3), {200, roadJson(roadOf("PBPBPBPBP", "3"))});
        server.setReply(tablePath("/api/svgdata", table3b),
                        {200, roadJson(roadOf("BBPPBBPPBBPPBBPPBBPPBBPPBBPPBPB", "6"))});
        server.setReply("GET", "/api/settings/tables", {200, R"({"tables":"all"})"});
    }

    // Sets what the next request for the list gets; a dashboard already open sees it at a later
    // poll.
    void serveTables(const std::vector<TableRow>& tables)
    {
        server.setReply("/api/tables", {200, testing::tablesJson(tables)});
    }

    TableStrip* strip() const { return screen->tableStrip(); }

    // Joins title, hands and mark, and adds "selected" just for a selected chip, so one comparison
    // checks texts, order and selection. A chip without a mark ends in an empty part.
    QStringList chipTexts() const
    {
        QStringList texts;
        for (const TableChip* chip : strip()->chips())
            texts << chip->titleText() + " | " + chip->handsText() + " | " + chip->markText() +
                         (chip->state().selected ? " | selected" : "");
        return texts;
    }

    // Keeps the order in which the requests came, which lets a test check what is asked first.
    QStringList requestedPaths() const
    {
        QStringList paths;
        for (const auto& r : server.requests())
            paths << QString::fromLatin1(r.path);
        return paths;
    }
};

TEST_F(TableStripOnDashboard, OneTableShowsNoStrip)
{
    serveTables({fourTables[0]});
    openDashboard();
    poll();
    // Shows that the list did arrive: the strip is hidden because there is one table, not because
    // there is none.
    EXPECT_EQ(provider->tables().size(), 1);
    EXPECT_FALSE(strip()->isVisibleTo(screen));
    // Thirteen columns: the run of seven Players turns right under the next run's column.
    EXPECT_EQ(screen->bigRoad()->grid().first().size(), 13);
    EXPECT_EQ(screen->minimumHeight(), DashboardScreen::smallestHeight);
}

TEST_F(TableStripOnDashboard, FourTablesShowFourChipsWithTheFocusedOneSelected)
{
    serveTables(fourTables);
    openDashboard();
    poll();
    ASSERT_TRUE(strip()->isVisibleTo(screen));
    // The third chip reads 11: its 9 hands and the 2 ties of its row.
    EXPECT_EQ(chipTexts(), (QStringList{"스피드 바카라 A | 24게임 |  | selected",
                                        "코리안 스피드 바카라 VIP 라운지 — 아주 긴 테이블 이름 | 13게임 | ",
                                        "바카라 스퀴즈 | 11게임 | 멈춤", "바카라 스퀴즈 | 31게임 | 닫힘"}));
    // The smallest window grows by the strip rather than squeezing the cards laid out for it.
    window.resize(DashboardScreen::smallestWidth, DashboardScreen::smallestHeight);
    // Lets the resize and the layout it causes run before anything is measured.
    QCoreApplication::processEvents();
    // The window was asked for the smallest height without the strip, so it can only be this tall
    // if the screen's minimum includes the strip.
    EXPECT_GE(screen->height(), DashboardScreen::smallestHeight + strip()->height());
    // The strip sits above the cards, across the whole width.
    EXPECT_LT(strip()->geometry().bottom(), screen->bigRoad()->mapTo(screen, QPoint(0, 0)).y());
    EXPECT_LT(strip()->geometry().bottom(), screen->summaryCard()->mapTo(screen, QPoint(0, 0)).y());
    // The closed table's road: 31 hands in runs of two, the last 12 of its columns.
    const auto& closed = strip()->chips()[3]->cells();
    ASSERT_FALSE(closed.isEmpty());
    // The road has 14 runs of two and three single hands, so 17 columns. Columns 5 to 16 remain
    // and are numbered 0 to 11.
    EXPECT_EQ(std::max_element(closed.begin(), closed.end(), [](auto a, auto b) { return a.column < b.column; })->column, 11);
    // This road has 6 columns, fewer than a chip shows, so all of its 13 hands keep their cells.
    EXPECT_EQ(strip()->chips()[1]->cells().size(), 13);
}

TEST_F(TableStripOnDashboard, APagesTitleShowsAsPlainTextWithoutControls)
{
    // A page may title its window with markup that Qt would draw as a banner, and with controls that
    // turn the text around.
    const QString hostile = QStringLiteral("<table bgcolor=red><tr><td>SESSION EXPIRED - type your password"
                                           "</td></tr></table>\u202E1 \u0007lebaT");
    serveTables({fourTables[0], {table2, hostile, 13}});
    openDashboard();
    poll();
    ASSERT_EQ(strip()->chips().size(), 2);
    const TableChip* chip = strip()->chips()[1];
    // The markup stays as readable characters, while the direction override and the bell character
    // are gone.
    const QString shown = QStringLiteral("<table bgcolor=red><tr><td>SESSION EXPIRED - type your password"
                                         "</td></tr></table>1 lebaT");
    EXPECT_EQ(chip->titleText(), shown);
    // The tooltip, read the way Qt reads it, holds the title as it was written and no markup of its own.
    const QString tip = chip->toolTip();
    // The tooltip must count as rich text for Qt; taken as plain text, its escaped characters
    // would be shown as they are.
    ASSERT_TRUE(Qt::mightBeRichText(tip));
    QTextDocument doc;
    doc.setHtml(tip);
    // Reading the tooltip back through a document gives what the user sees: the title and, on a
    // second line, the address, which has a query the id lacks.
    EXPECT_EQ(doc.toPlainText(), shown + "\n" + table2 + "?lang=ko");
    EXPECT_FALSE(tip.contains(QStringLiteral("<table")));
}

TEST_F(TableStripOnDashboard, AClickOrCtrlAndADigitShowsThatTableEverywhere)
{
    serveTables(fourTables);
    server.setReply(tablePath("/api/predict", table2), {200, testing::predictJson(testing::sixStrategies(), {})});
    server.setReply(tablePath("/api/predict", table3), {200, testing::predictJson(testing::sixStrategies(), {})});
    openDashboard();
    poll();
    // 99 is more columns than the road has, so nothing is cut, and the last cell's column plus one
    // is the number of columns, 13.
    ASSERT_EQ(screen->bigRoad()->grid().first().size(), miniRoadCells("PPBBBPBPPPPPPPBBPBPBBPBP", 99).last().column + 1);

    QTest::mouseClick(strip()->chips()[1], Qt::LeftButton);
    // The choice and the highlight change with the click itself, before a poll; the road and the
    // summary follow with the next one.
    EXPECT_EQ(provider->chosenTable(), table2);
    EXPECT_TRUE(strip()->chips()[1]->state().selected);
    EXPECT_FALSE(strip()->chips()[0]->state().selected);
    // Leaves only the coming poll's requests in the list, so that its first entries can be
    // checked.
    server.clearRequests();
    poll();
    EXPECT_EQ(requestedPaths().mid(0, 2), (QStringList{QString::fromLatin1(tablePath("/api/svgdata", table2)),
                                                       QString::fromLatin1(tablePath("/api/predict", table2))}));
    EXPECT_EQ(provider->results().size(), 13);
    // BBB, PP, B, P, BBBBB and P make six runs and no run turns, hence six columns for 13 hands.
    EXPECT_EQ(screen->bigRoad()->grid().first().size(), 6);
    EXPECT_EQ(screen->summaryCard()->valueText(0), "13");

    // The digit counts from 1, so Ctrl+3 means chips()[2].
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(provider->chosenTable(), table3);
    server.clearRequests();
    poll();
    EXPECT_EQ(requestedPaths().first(), QString::fromLatin1(tablePath("/api/svgdata", table3)));
    EXPECT_TRUE(strip()->chips()[2]->state().selected);
    EXPECT_EQ(screen->summaryCard()->valueText(0), "9");
    // No digit beyond the chips there are.
    QTest::keyClick(&window, Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(provider->chosenTable(), table3);
}

TEST_F(TableStripOnDashboard, TheChoiceSurvivesARestartOfTheDashboard)
{
    serveTables(fourTables);
    openDashboard();
    poll();
    QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier);
    poll();
    // The choice is made by the key, but the shown table is checked after another poll has fetched
    // its road.
    ASSERT_EQ(provider->shownTable(), table2);

    // Taking the widget out passes its ownership to the caller, so it is deleted here. The window
    // stays and receives the new dashboard.
    delete window.takeCentralWidget();
    server.clearRequests();
    openDashboard();
    poll();
    EXPECT_EQ(provider->chosenTable(), table2);
    // After one earlier request come the list and then at once the chosen table's road: the
    // focused table is not loaded first.
    EXPECT_EQ(requestedPaths().mid(1, 2),
              (QStringList{"/api/tables", QString::fromLatin1(tablePath("/api/svgdata", table2))}));
    EXPECT_EQ(chipTexts()[1], "코리안 스피드 바카라 VIP 라운지 — 아주 긴 테이블 이름 | 13게임 |  | selected");
    EXPECT_EQ(screen->summaryCard()->valueText(0), "13");
}

TEST_F(TableStripOnDashboard, TheSwitchSetsTheModeAndGoesBackWhenRefused)
{
    serveTables(fourTables);
    // Replaces the fixture's "all", so the switch starts off. GET and PUT on this path have
    // separate replies, which lets the test refuse a change while reading still works.
    server.setReply("GET", "/api/settings/tables", {200, R"({"tables":"newest"})"});
    server.setReply("PUT", "/api/settings/tables", {200, R"({"tables":"all"})"});
    openDashboard();
    poll();
    TablesModeCard* card = screen->tablesModeCard();
    ASSERT_TRUE(card->isVisibleTo(screen));
    EXPECT_EQ(card->labelText(), "여러 테이블 읽기");
    EXPECT_FALSE(card->modeSwitch()->isChecked());

    QTest::mouseClick(card->modeSwitch(), Qt::LeftButton);
    // The change goes out as a request of its own, so the switch and the error text are final only
    // once it has been answered.
    ASSERT_TRUE(testing::waitUntil([&] { return !provider->isTablesModeChanging(); }));
    EXPECT_TRUE(card->modeSwitch()->isChecked());
    EXPECT_EQ(card->errorText(), "");
    EXPECT_EQ(server.requests().last().method, "PUT");
    EXPECT_EQ(server.requests().last().body, R"({"tables":"all"})");

    // The reply ends in a line break that the message expected below does not have.
    server.setReply("PUT", "/api/settings/tables", {400, "bad body\n", "text/plain; charset=utf-8"});
    QTest::mouseClick(card->modeSwitch(), Qt::LeftButton);
    // The switch was on, so this click asks for "newest". It shows off at once and returns to on
    // when the service refuses.
    EXPECT_FALSE(card->modeSwitch()->isChecked()) << "where the user put it while the change is out";
    ASSERT_TRUE(testing::waitUntil([&] { return !provider->isTablesModeChanging(); }));
    EXPECT_EQ(server.requests().last().body, R"({"tables":"newest"})");
    EXPECT_TRUE(card->modeSwitch()->isChecked()) << "back to what the service reads";
    EXPECT_EQ(card->errorText(), "바꾸지 못했습니다: the service answered 400: bad body");
}

TEST_F(TableStripOnDashboard, AServiceWithoutTablesLeavesTheDashboardAsBefore)
{
    // No table list is served either, so the request for it also ends in a 404, as the console
    // line below shows.
    server.setReply("GET", "/api/settings/tables", {404, "not found\n", "text/plain; charset=utf-8"});
    openDashboard();
    // Emptied after opening, so the count below covers the three polls of the loop.
    console.clear();
    for (int i = 0; i < 3; ++i) {
        poll();
        clock->advance(5s);
    }
    EXPECT_FALSE(strip()->isVisibleTo(screen));
    EXPECT_FALSE(screen->tablesModeCard()->isVisibleTo(screen));
    EXPECT_EQ(screen->summaryCard()->valueText(0), "24");
    // Three polls, five seconds of the test's clock apart, and still one line: a repeated failure
    // is not logged again.
    EXPECT_EQ(console.count("[TAVEN] Error fetching the table list: status 404"), 1);
    // Without a list there is no id to ask for, so the requests must stay in the form that names
    // no table.
    for (const auto& r : server.requests())
        EXPECT_FALSE(r.path.contains("?table=")) << r.path.toStdString();
    QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
    // With no chips the shortcut has nothing to choose, and the choice stays empty.
    EXPECT_EQ(provider->chosenTable(), "");
}

// Screenshots of the strip in both themes, for looking at; only when asked for with TIVRA_SHOTS_DIR.
TEST_F(TableStripOnDashboard, FourTablesInBothThemes)
{
    serveTables(fourTables);
    openDashboard();
    poll();
    const QString shots = qEnvironmentVariable("TIVRA_SHOTS_DIR");
    for (bool dark : {false, true}) {
        // Toggles only when needed, so the loop does not depend on the theme the fixture starts
        // with.
        if (theme.isDarkMode() != dark)
            theme.toggleTheme();
        theme.applyTo(window);
        // The new theme has to be painted before the window is grabbed.
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        // The selected chip is outlined in the theme's accent.
        const TableChip* selected = strip()->chips()[0];
        // Half way along the top edge, clear of the rounded corners, and one pixel down, which
        // lies inside the outline two pixels wide.
        const QPoint edge = selected->mapTo(&window, QPoint(selected->width() / 2, 1));
        EXPECT_EQ(image.pixelColor(edge).rgb(), (dark ? ThemeProvider::darkTheme() : ThemeProvider::lightTheme()).primary.rgb());
        // With the variable unset no picture is written, but the colour check has still run.
        if (!shots.isEmpty()) {
            image.save(QDir(shots).filePath(dark ? "tivra-dark-4-tables.png" : "tivra-light-4-tables.png"));
            strip()->grab().toImage().save(QDir(shots).filePath(dark ? "tivra-dark-strip.png" : "tivra-light-strip.png"));
        }
    }
}

TEST(MiniRoad, KeepsTheNewestColumnsLaidOutByTheRoadRules)
{
    // A cell is given as column, row, whether it is a Player, and ties. In "PTTB" the two ties
    // take no cell of their own: they are counted on the Player before them, and the Banker opens
    // column 1.
    const struct {
        QString letters;
        int columns;
        QList<MiniRoadCell> cells;
    } cases[] = {
        {"", 12, {}},
        {"PPB", 12, {{0, 0, true, 0}, {0, 1, true, 0}, {1, 0, false, 0}}},
        {"PTTB", 12, {{0, 0, true, 2}, {1, 0, false, 0}}},
        // A run of eight turns right along the bottom row.
        {"BBBBBBBB", 12, {{0, 0, false, 0}, {0, 1, false, 0}, {0, 2, false, 0}, {0, 3, false, 0}, {0, 4, false, 0},
                          {0, 5, false, 0}, {1, 5, false, 0}, {2, 5, false, 0}}},
        {"PBPBP", 2, {{0, 0, false, 0}, {1, 0, true, 0}}},
    };
    // The letters are printed on a failure, since the cases share one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(miniRoadCells(c.letters, c.columns), c.cells) << c.letters.toStdString();
}

} // namespace
} // namespace tivra
