/*
 * Tests the widget in real windows: where it scrolls, which page it shows and what it paints. The
 * scroll tests share a fixture that puts a narrow grid in a wide window, feed it patterns of hands
 * and wait for the animated bar to arrive. The painting test grabs the canvas as an image and
 * samples single pixels, so it depends on the cell size and on the ring's inset and pen width.
 */
#include "sections/big_road.hpp"
#include "testing/wait.hpp"
#include "theme_provider.hpp"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "screens/testing/dashboard_samples.hpp"

namespace tivra {
namespace {

using samples::resultsOf;

// Alternating hands: one column each.
QString columns(int n)
{
    // A longer pattern begins with the shorter one, so going from 30 to 31 adds exactly one hand
    // and one column.
    QString pattern;
    for (int i = 0; i < n; ++i)
        pattern += i % 2 ? 'B' : 'P';
    return pattern;
}

// A 1200-pixel-wide window with the grid in a narrow slot, so that the grid can scroll far.
class BigRoadInWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A third of 1200 is above the 80-pixel cap, so the expected offsets are 16 pixels per
        // column minus 64.
        window.resize(1200, 300);
        auto* layout = new QHBoxLayout(&window);
        road = new BigRoad;
        road->setTheme(ThemeProvider::lightTheme());
        // Thirty columns make a canvas of 540 pixels; in a slot of 120 the bar can travel at least
        // 420, enough for the target of 416.
        road->setFixedWidth(120);
        layout->addWidget(road);
        layout->addStretch(1);
        window.show();
        // The widget does not scroll while it is invisible, so the tests must not start before the
        // window is up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QScrollBar* bar() const { return road->scrollArea()->horizontalScrollBar(); }

    QWidget window;
    // Owned by the window once it is in the layout, and deleted with it.
    BigRoad* road = nullptr;
};

TEST_F(BigRoadInWindow, ScrollsToTheNewestColumnsWhenTheListChanges)
{
    road->setResults(resultsOf(columns(30)));
    // With a smaller maximum the target would be clamped and the wait below could not succeed.
    ASSERT_GE(bar()->maximum(), 416);
    ASSERT_TRUE(testing::waitUntil([&] { return bar()->value() == 416; }, 2000)) << bar()->value();

    road->setResults(resultsOf(columns(31)));
    EXPECT_TRUE(testing::waitUntil([&] { return bar()->value() == 432; }, 2000)) << bar()->value();
}

TEST_F(BigRoadInWindow, AnUnchangedListLeavesTheUsersPosition)
{
    road->setResults(resultsOf(columns(30)));
    ASSERT_TRUE(testing::waitUntil([&] { return bar()->value() == 416; }, 2000));
    // Stands in for a user who scrolls back to older hands.
    bar()->setValue(100);

    road->setResults(resultsOf(columns(30)));
    // Twice the animation's length, so a scroll started by mistake would have moved the bar by
    // now.
    QTest::qWait(2 * BigRoad::scrollMillis);
    EXPECT_EQ(bar()->value(), 100);

    // The same length with one outcome changed is a change.
    QString changed = columns(30);
    // The last hand was a Banker; as a Player it joins the hand before it, leaving 29 columns for
    // the same 30 hands.
    changed[29] = 'P';
    road->setResults(resultsOf(changed));
    EXPECT_TRUE(testing::waitUntil([&] { return bar()->value() != 100; }, 2000));
}

TEST(BigRoad, EmptyListShowsOnlyTheNoDataLine)
{
    BigRoad road;
    road.setTheme(ThemeProvider::lightTheme());
    road.resize(600, 166);
    road.show();
    QStringList visible;
    // Both labels exist all the time; the stacked pages hide one of them, so visibility is what
    // has to be checked.
    for (const QLabel* label : road.findChildren<QLabel*>())
        if (label->isVisibleTo(&road))
            visible << label->text();
    EXPECT_EQ(visible, QStringList{"결과 데이터가 없습니다."});

    road.setResults(resultsOf("PB"));
    visible.clear();
    for (const QLabel* label : road.findChildren<QLabel*>())
        if (label->isVisibleTo(&road))
            visible << label->text();
    EXPECT_EQ(visible, QStringList{"대길표"});
}

// Reads the painted grid back: every hand is a ring of its side's colour around an unfilled middle.
TEST(BigRoad, PaintsEachHandAsARingInItsColour)
{
    BigRoad road;
    road.setTheme(ThemeProvider::lightTheme());
    road.resize(400, 166);
    // Two Players share column 0, and the tie takes no place of its own but marks the unknown hand
    // before it, which makes four columns.
    road.setResults(resultsOf("PPBXTB"));
    road.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&road));
    QWidget* canvas = road.scrollArea()->widget();
    ASSERT_EQ(canvas->width(), 4 * BigRoad::cellExtent);
    ASSERT_EQ(canvas->height(), 6 * BigRoad::cellExtent);
    const QImage image = canvas->grab().toImage();
    // The ring's left side, and the middle below where a tie's slash crosses.
    auto ring = [&](const QImage& from, int row, int column) {
        // The ring's stroke runs from 1.5 to 4 pixels into the cell, so pixel 3 at mid-height lies
        // wholly inside it and has the pure colour.
        return from.pixelColor(column * BigRoad::cellExtent + 3, row * BigRoad::cellExtent + BigRoad::cellExtent / 2)
            .rgb();
    };
    auto middle = [&](int row, int column) {
        return image.pixelColor(column * BigRoad::cellExtent + BigRoad::cellExtent / 2,
                                row * BigRoad::cellExtent + BigRoad::cellExtent / 2 + 4).rgb();
    };
    const QRgb player = QColor(0xFF1E88E5).rgb(), banker = QColor(0xFFE53935).rgb(), grey = QColor(0xFFBDBDBD).rgb();
    EXPECT_EQ(ring(image, 0, 0), player);
    EXPECT_EQ(ring(image, 1, 0), player);
    EXPECT_EQ(ring(image, 0, 1), banker);
    EXPECT_EQ(ring(image, 0, 2), grey) << "the hand a tie followed keeps its colour";
    const QColor slash = image.pixelColor(2 * BigRoad::cellExtent + BigRoad::cellExtent / 2, BigRoad::cellExtent / 2);
    // Tests that green dominates instead of an exact value, which leaves room for blended edge
    // pixels.
    EXPECT_TRUE(slash.green() > slash.red() + 40 && slash.green() > slash.blue() + 40)
        << "the tie is a green slash across it: " << slash.name().toStdString();
    EXPECT_EQ(ring(image, 0, 3), banker);
    for (auto [row, column] : {std::pair{0, 0}, {1, 0}, {0, 1}, {0, 3}})
        EXPECT_NE(middle(row, column), ring(image, row, column)) << "a ring, not a disc: " << row << "," << column;
    // Column 1 holds a single hand, so the place below it has only the thin outline of an empty
    // cell.
    EXPECT_NE(ring(image, 1, 1), banker) << "an empty place is not drawn as a hand";

    // Grabbed anew, because the earlier image is a snapshot of the previous list.
    road.setResults(resultsOf("X"));
    EXPECT_EQ(ring(canvas->grab().toImage(), 0, 0), grey);
}

} // namespace
} // namespace tivra
