/*
 * Checks the bead plate through real widgets: the colours it paints, the letters it gives and
 * where it scrolls. The painting test grabs the canvas as an image and compares one pixel per hand
 * with the colour expected at beadPlaceOf(). The scrolling test waits on the event loop, as the
 * move to the newest column may come after setOutcomes() has returned.
 */
#include "sections/bead_plate.hpp"
#include "testing/wait.hpp"
#include "theme_provider.hpp"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace tivra {
namespace {

// Reads the painted plate back: hand by hand down each column of six, then the next column to the
// right, each disc filled with its side's colour.
TEST(BeadPlate, PaintsEveryHandInOrderDownTheColumns)
{
    const QString P = QStringLiteral("Player"), B = QStringLiteral("Banker"), T = QStringLiteral("Tie");
    // Nine hands fill one column and three places of the next, so the wrap to a second column is
    // covered, as is an outcome that is none of the three sides.
    const QStringList hands{B, B, T, P, T, T, B, P, QStringLiteral("Unknown")};
    BeadPlate plate;
    plate.setTheme(ThemeProvider::lightTheme());
    plate.setOutcomes(hands);
    plate.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plate));
    QWidget* canvas = plate.scrollArea()->widget();
    ASSERT_EQ(canvas->width(), 2 * BeadPlate::cellExtent);
    ASSERT_EQ(canvas->height(), BeadPlate::gridHeight);
    const QImage image = canvas->grab().toImage();
    // Left of the letter, inside the disc.
    auto fill = [&](int index) {
        const auto place = beadPlaceOf(index);
        // Hand 7 sits at column 1, row 1, so it is read at x = 18 + 3 = 21 and y = 18 + 9 = 27.
        return image.pixelColor(place.column * BeadPlate::cellExtent + 3,
                                place.row * BeadPlate::cellExtent + BeadPlate::cellExtent / 2).rgb();
    };
    const QMap<QString, QRgb> colours{{P, QColor(0xFF1E88E5).rgb()}, {B, QColor(0xFFE53935).rgb()},
                                      {T, QColor(0xFF43A047).rgb()}, {QStringLiteral("Unknown"), QColor(0xFFBDBDBD).rgb()}};
    // The side's colour, give or take the smoothing of the disc's edge.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
               std::abs(qBlue(a) - qBlue(b)) <= 12;
    };
    for (int i = 0; i < hands.size(); ++i)
        EXPECT_TRUE(near(fill(i), colours[hands[i]]))
            << "hand " << i << ": " << QColor(fill(i)).name().toStdString() << " for " << hands[i].toStdString();
    // Hand 6 is the seventh, the first that no longer fits in column 0.
    EXPECT_EQ(beadPlaceOf(6), (BeadPlace{1, 0}));
    // Column 1, row 5 would be hand 11, past the nine given; the pixel there must not be Banker's
    // colour.
    EXPECT_FALSE(near(image.pixelColor(BeadPlate::cellExtent + 3, 5 * BeadPlate::cellExtent + BeadPlate::cellExtent / 2).rgb(),
                      colours[B]))
        << "no hand past the last";
}

// Korean, the interface's language without a translation loaded.
TEST(BeadPlate, ShowsEachSidesLetterInTheInterfacesLanguage)
{
    EXPECT_EQ(BeadPlate::letterOf(QStringLiteral("Banker")), QStringLiteral("뱅"));
    // Written in lower case to show that letterOf() ignores case.
    EXPECT_EQ(BeadPlate::letterOf(QStringLiteral("player")), QStringLiteral("플"));
    EXPECT_EQ(BeadPlate::letterOf(QStringLiteral("Tie")), QStringLiteral("타"));
    EXPECT_EQ(BeadPlate::letterOf(QStringLiteral("Unknown")), QString());
}

TEST(BeadPlate, BringsTheNewestColumnIntoView)
{
    BeadPlate plate;
    plate.setTheme(ThemeProvider::lightTheme());
    plate.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plate));
    QStringList hands;
    // 90 hands make 15 columns, 270 pixels against the 144 in view, so the bar has a range to
    // scroll over.
    for (int i = 0; i < 90; ++i)
        hands << (i % 3 ? QStringLiteral("Banker") : QStringLiteral("Player"));
    plate.setOutcomes(hands);
    QScrollBar* bar = plate.scrollArea()->horizontalScrollBar();
    ASSERT_TRUE(testing::waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 3000))
        << bar->value() << " of " << bar->maximum();
    bar->setValue(0);
    // An equal list makes setOutcomes() return before it schedules a scroll.
    plate.setOutcomes(hands);
    // Gives a wrongly scheduled scroll time to run; checked at once, the position could still be 0
    // and the test would pass regardless.
    QTest::qWait(100);
    EXPECT_EQ(bar->value(), 0) << "the same hands leave the user's position";
}

} // namespace
} // namespace tivra
