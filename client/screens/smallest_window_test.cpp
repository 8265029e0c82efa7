// The dashboard at its smallest window, in every state the screenshot tool photographs and in both
// themes: at least three strategy cards are in view whole, and no text the user reads is cut, measured on
// the widgets' geometry.
#include "screens/dashboard_screen.hpp"
#include "screens/table_strip.hpp"
#include "screens/testing/screenshot_states.hpp"
#include "sections/derived_roads.hpp"
#include "sections/prediction_section.hpp"
#include "sections/strategy_card.hpp"
#include "testing/dashboard_fixture.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTextDocument>
#include <QtMath>

namespace tivra {
namespace {

// Cards shown whole in the strategy list's viewport.
int cardsInView(const PredictionSection& section)
{
    const QWidget* viewport = section.strategyScroll()->viewport();
    int whole = 0;
    for (const StrategyCard* card : section.strategyCards()) {
        const QRect at(card->mapTo(viewport, QPoint(0, 0)), card->size());
        if (card->isVisibleTo(viewport) && viewport->rect().contains(at))
            ++whole;
    }
    return whole;
}

// Why the label's text does not show whole on the screen, or nothing when it does: a parent that clips
// it, a single line wider than the label, or wrapped lines taller than it.
std::string cutOf(const QLabel* label)
{
    const QRect visible = label->visibleRegion().boundingRect();
    if (visible != label->rect())
        return "clipped to " + std::to_string(visible.width()) + "x" + std::to_string(visible.height()) + " of " +
               std::to_string(label->width()) + "x" + std::to_string(label->height());
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height())
            return "needs " + std::to_string(needed) + " px of height, has " + std::to_string(label->height());
        return {};
    }
    // A plain label's size hint is its text on one line with its margins; rich text is measured as laid
    // out on one line.
    QSize needed = label->sizeHint();
    if (Qt::mightBeRichText(label->text())) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        needed = QSize(qCeil(document.idealWidth()), qCeil(document.size().height())) +
                 QSize(2 * label->margin(), 2 * label->margin());
    }
    if (needed.width() > label->width() || needed.height() > label->height())
        return "needs " + std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + ", has " +
               std::to_string(label->width()) + "x" + std::to_string(label->height());
    return {};
}

// Every label the user can see on the screen, leaving out those of cards scrolled partly out of the
// list's view (the list scrolls; a card half in view is not a cut text).
QList<const QLabel*> readableLabels(const DashboardScreen& screen)
{
    const PredictionSection& section = *screen.predictionSection();
    const QWidget* viewport = section.strategyScroll()->viewport();
    QList<const QLabel*> labels;
    for (const QLabel* label : screen.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&screen) || label->text().trimmed().isEmpty())
            continue;
        if (viewport->isAncestorOf(label) &&
            !viewport->rect().contains(QRect(label->mapTo(viewport, QPoint(0, 0)), label->size())))
            continue;
        labels.append(label);
    }
    return labels;
}

// Lets the layouts requested by a change (and those they request in turn) run.
void settleLayouts()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

class SmallestWindow : public testing::DashboardStateTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { openScreen(GetParam()); }
};

TEST_P(SmallestWindow, ShowsThreeStrategyCardsWholeAndCutsNoText)
{
    // The smallest window; the least height that keeps the derived roads, where they come back; the
    // default window.
    const QSize sizes[] = {{DashboardScreen::smallestWidth, DashboardScreen::smallestHeight},
                           {DashboardScreen::smallestWidth, DashboardScreen::derivedRoadsLeastHeight},
                           {1400, 900}};
    for (const QSize& size : sizes) {
        int statesWithCards = 0;
        for (const auto& state : samples::screenshotStates()) {
            screen->applyState(state.make());
            settleLayouts();
            window.resize(size);
            settleLayouts();
            const std::string where = std::string(state.name) + " at " + std::to_string(size.width()) + "x" +
                                      std::to_string(size.height());
            // The strip of several tables adds its own height to the smallest window.
            EXPECT_EQ(screen->size(), size.expandedTo(screen->minimumSize())) << where;
            const bool roomy = screen->height() - (screen->tableStrip()->isVisibleTo(screen)
                                                       ? screen->tableStrip()->height() + screen->layout()->spacing()
                                                       : 0) >=
                               DashboardScreen::derivedRoadsLeastHeight;
            EXPECT_EQ(screen->derivedRoads()->isVisibleTo(screen), roomy) << where;
            const PredictionSection& section = *screen->predictionSection();
            if (section.strategyScroll()->isVisibleTo(screen)) {
                ++statesWithCards;
                EXPECT_GE(cardsInView(section), 3)
                    << where << ": the list's view is " << section.strategyScroll()->viewport()->height()
                    << " px high, a card " << section.strategyCards().value(0)->height() << " px";
            }
            for (const QLabel* label : readableLabels(*screen)) {
                const std::string cut = cutOf(label);
                EXPECT_TRUE(cut.empty()) << where << ": \"" << label->text().toStdString() << "\" " << cut;
            }
        }
        EXPECT_GE(statesWithCards, 6);
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, SmallestWindow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

} // namespace
} // namespace tivra
