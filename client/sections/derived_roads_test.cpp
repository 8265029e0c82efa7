#include "screens/dashboard_screen.hpp"
#include "sections/bead_plate.hpp"
#include "sections/big_road.hpp"
#include "sections/derived_road_view.hpp"
#include "sections/derived_roads.hpp"
#include "testing/provider_fixture.hpp"
#include "testing/wait.hpp"
#include "theme_provider.hpp"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "screens/testing/dashboard_samples.hpp"

namespace tivra {
namespace {

using orvane::roads::DerivedRoad;
using orvane::roads::Mark;
using orvane::roads::Side;
using samples::resultsOf;

std::string letters(const std::vector<Mark>& marks)
{
    std::string s;
    for (Mark m : marks)
        s += m == Mark::Red ? 'r' : 'b';
    return s;
}

std::string letters(const std::array<std::optional<Mark>, 3>& preview)
{
    std::string s;
    for (const auto& m : preview)
        s += !m ? '-' : *m == Mark::Red ? 'r' : 'b';
    return s;
}

// 'r' where the Banker red dominates, 'b' where the Player blue does, '.' for the light card and the
// faint grey places (antialiased edges keep their hue).
char tone(const QColor& c)
{
    if (c.red() - std::max(c.green(), c.blue()) > 50)
        return 'r';
    if (c.blue() - std::max(c.red(), c.green()) > 30)
        return 'b';
    return '.';
}

class DerivedRoadsInWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(600, 200);
        auto* layout = new QHBoxLayout(&window);
        section = new DerivedRoadsSection;
        section->setTheme(ThemeProvider::lightTheme());
        layout->addWidget(section);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QScrollBar* bar(DerivedRoad road) const { return section->roadView(road)->horizontalScrollBar(); }

    QWidget window;
    DerivedRoadsSection* section = nullptr;
};

// The hands as the provider holds them: ties and unknown hands take no place on the Big road, so the
// roads are those of B B B P P B B B B P B, worked by hand in the road rules' own table.
TEST_F(DerivedRoadsInWindow, ShowsTheRoadsAndPreviewsOfTheProvidersHands)
{
    section->setResults(resultsOf("TBBBPXPTBBBBPBT"));
    const struct {
        DerivedRoad road;
        const char* marks;
    } roads[] = {{DerivedRoad::BigEyeBoy, "rbrbrbb"}, {DerivedRoad::SmallRoad, "rrbbb"}, {DerivedRoad::CockroachPig, "b"}};
    for (const auto& r : roads)
        EXPECT_EQ(letters(section->roadView(r.road)->marks()), r.marks);
    EXPECT_EQ(section->roadView(DerivedRoad::BigEyeBoy)->usedColumns(), 6); // the last two blues share a column
    EXPECT_EQ(letters(section->preview(Side::Banker)->marks()), "brr");
    EXPECT_EQ(letters(section->preview(Side::Player)->marks()), "rbb");

    QStringList labels;
    for (const QLabel* label : section->findChildren<QLabel*>())
        labels << label->text();
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"B 다음", "Big Eye Boy", "Cockroach Pig", "P 다음", "Small Road"}));
}

// Reads the painted roads back: a hollow circle, a filled dot and a rising slash, in red and blue.
TEST_F(DerivedRoadsInWindow, PaintsEachRoadInItsForm)
{
    // Big Eye Boy r r b (two reds down the first column), Small Road r b, Cockroach Pig b.
    section->setResults(resultsOf("BPBPP"));
    const int e = DerivedRoadsSection::cellExtent;
    auto image = [&](DerivedRoad road) { return section->roadView(road)->widget()->grab().toImage(); };
    // The pixel (dx, dy) from the one just below and right of the centre of the place at column x, row y
    // (so its middle lies half a pixel further on than dx, dy).
    auto at = [&](const QImage& img, int x, int y, int dx, int dy) {
        return tone(img.pixelColor(x * e + e / 2 + dx, y * e + e / 2 + dy));
    };

    const QImage bigEye = image(DerivedRoad::BigEyeBoy);
    EXPECT_EQ(at(bigEye, 0, 0, 0, 0), '.') << "a Big Eye Boy circle is hollow";
    EXPECT_EQ(at(bigEye, 0, 0, 0, -3), 'r');
    EXPECT_EQ(at(bigEye, 0, 1, -3, 0), 'r');
    EXPECT_EQ(at(bigEye, 1, 0, 2, 0), 'b');

    const QImage small = image(DerivedRoad::SmallRoad);
    EXPECT_EQ(at(small, 0, 0, 0, 0), 'r');
    EXPECT_EQ(at(small, 0, 0, 1, 1), 'r') << "a Small Road dot is filled";
    EXPECT_EQ(at(small, 1, 0, 0, 0), 'b');
    EXPECT_EQ(at(small, 2, 0, 0, 0), '.') << "an empty place";

    const QImage cockroach = image(DerivedRoad::CockroachPig);
    EXPECT_EQ(at(cockroach, 0, 0, 0, -1), 'b');
    EXPECT_EQ(at(cockroach, 0, 0, 1, -2), 'b') << "the slash rises to the right";
    EXPECT_EQ(at(cockroach, 0, 0, 1, 1), '.');

    // Previews after B P B P P: Banker would add blue to all three, Player red.
    const QImage banker = section->preview(Side::Banker)->grab().toImage();
    const QImage player = section->preview(Side::Player)->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        const QPointF c = PreviewMarks::markBox(i).center();
        // Off-centre along the rising diagonal, where all three forms have colour.
        const QPoint p(static_cast<int>(c.x()) + 2, static_cast<int>(c.y()) - 3);
        EXPECT_EQ(tone(banker.pixelColor(p)), 'b') << i;
        EXPECT_EQ(tone(player.pixelColor(p)), 'r') << i;
    }

    // A road that would add nothing shows an empty place.
    section->setResults(resultsOf("BP"));
    const QImage none = section->preview(Side::Banker)->grab().toImage();
    const QPointF c = PreviewMarks::markBox(2).center();
    EXPECT_EQ(tone(none.pixelColor(static_cast<int>(c.x()) + 2, static_cast<int>(c.y()) - 3)), '.');
}

TEST_F(DerivedRoadsInWindow, ScrollsToTheNewestColumnUnlessNothingChanged)
{
    // A short road has nothing to scroll: its first column stays in sight.
    section->setResults(resultsOf("BPBPPBPBBP"));
    QTest::qWait(20);
    for (DerivedRoad road : orvane::roads::derivedRoadKinds)
        EXPECT_EQ(bar(road)->maximum(), 0) << static_cast<int>(road);

    // Alternating hands: the Big Eye Boy is all red, 198 marks in 33 columns, wider than its view.
    QString hands;
    for (int i = 0; i < 200; ++i)
        hands += i % 2 ? 'P' : 'B';
    section->setResults(resultsOf(hands));
    QScrollBar* bigEye = bar(DerivedRoad::BigEyeBoy);
    ASSERT_GT(bigEye->maximum(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return bigEye->value() == bigEye->maximum(); }, 2000)) << bigEye->value();

    bigEye->setValue(0);
    section->setResults(resultsOf(hands + "T")); // a tie changes no road
    QTest::qWait(50);
    EXPECT_EQ(bigEye->value(), 0);

    section->setResults(resultsOf(hands + "PPPPPPPPPPPPPP"));
    EXPECT_TRUE(testing::waitUntil([&] { return bigEye->value() == bigEye->maximum() && bigEye->value() > 0; }, 2000));
}

// The dashboard on the real provider, polling a scripted service on loopback: the road of the
// service's own check (B B B P P B B B B P B, with a record that is no hand) gives the same roads.
class DashboardDerivedRoads : public testing::ProviderTest {};

TEST_F(DashboardDerivedRoads, FollowThePolledRoadUnderTheBigRoad)
{
    start();
    ThemeProvider theme;
    QMainWindow window;
    window.resize(1400, 900);
    theme.applyTo(window);
    auto* screen = new DashboardScreen(*provider, theme, &window);
    window.setCentralWidget(screen);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    serveRoad(testing::roadOf("BBBPPXBBBBPB", "3.5"));
    poll();
    const DerivedRoadsSection* section = screen->derivedRoads();
    EXPECT_EQ(letters(section->roadView(DerivedRoad::BigEyeBoy)->marks()), "rbrbrbb");
    EXPECT_EQ(letters(section->roadView(DerivedRoad::SmallRoad)->marks()), "rrbbb");
    EXPECT_EQ(letters(section->roadView(DerivedRoad::CockroachPig)->marks()), "b");
    EXPECT_EQ(letters(section->preview(Side::Banker)->marks()), "brr");
    EXPECT_EQ(letters(section->preview(Side::Player)->marks()), "rbb");

    EXPECT_TRUE(section->isVisibleTo(screen));
    // Under the row of the bead plate and the Big road, as wide as the two.
    const QRect bigRoad = screen->bigRoad()->geometry();
    const QRect beadPlate = screen->beadPlate()->geometry();
    EXPECT_GT(section->geometry().top(), bigRoad.bottom());
    EXPECT_EQ(beadPlate.top(), bigRoad.top());
    EXPECT_EQ(section->geometry().left(), beadPlate.left());
    EXPECT_EQ(section->geometry().right(), bigRoad.right());
    delete window.takeCentralWidget();
}

TEST(DerivedRoadsSection, ReadsOnlyWinsAndTies)
{
    EXPECT_EQ(bigRoadLetters(resultsOf("PBTX?p")), "PBT");
}

} // namespace
} // namespace tivra
