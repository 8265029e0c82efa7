/*
 * Feeds the analysis card hands written as letter strings, then reads back its labels, chart
 * lines, axes and bar sets. Each test gets a fresh section, themed and on screen before the body
 * runs. The tests call setData before asking for a chart, because the charts exist only once data
 * has arrived.
 */
#include "sections/chart_views.hpp"
#include "sections/charts_section.hpp"
#include "theme_provider.hpp"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QLabel>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include "screens/testing/dashboard_samples.hpp"

namespace tivra {
namespace {

using samples::resultsOf;

class Charts : public ::testing::Test {
protected:
    void SetUp() override
    {
        section.setTheme(ThemeProvider::lightTheme());
        section.resize(500, 220);
        section.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    }

    // Searches the whole widget tree but keeps only labels with no hidden widget between them and
    // the section, so text on a page that is not showing is left out.
    QStringList visibleTexts() const
    {
        QStringList texts;
        for (const QLabel* label : section.findChildren<QLabel*>())
            if (label->isVisibleTo(&section))
                texts << label->text();
        return texts;
    }

    ChartsSection section;
};

TEST_F(Charts, NotEnoughDataShowsOnlyTheTwoLines)
{
    section.setData(resultsOf("PBPBPBPBP"), false);
    EXPECT_EQ(visibleTexts(), (QStringList{"차트 분석을 위한 데이터가 부족합니다.", "(최소 10개 결과 필요)"}));
    // Ready but short of ten hands is still not enough.
    section.setData(resultsOf("PBPBPBPBP"), true);
    EXPECT_EQ(visibleTexts(), (QStringList{"차트 분석을 위한 데이터가 부족합니다.", "(최소 10개 결과 필요)"}));
}

TEST_F(Charts, TenBankersGiveOnePointAndOneLongRun)
{
    section.setData(resultsOf("BBBBBBBBBB"), true);
    EXPECT_TRUE(visibleTexts().contains("분석 차트"));
    GameFlowChart* flow = section.gameFlowChart();
    ASSERT_NE(flow, nullptr);
    ASSERT_EQ(flow->lines("Player").size(), 1);
    // Ten hands fill exactly one window. Its point stands at the index of the window's last hand,
    // 9, with Player at 0 % and Banker at 100 %.
    EXPECT_EQ(flow->lines("Player")[0]->points(), (QList<QPointF>{{9, 0}}));
    EXPECT_EQ(flow->lines("Banker")[0]->points(), (QList<QPointF>{{9, 100}}));
    EXPECT_EQ(flow->lines("Player")[0]->name(), "Player");
    EXPECT_EQ(flow->lines("Player")[0]->pen().color(), QColor(0xFF64B5F6));
    EXPECT_EQ(flow->axisX()->titleText(), "게임 진행 (최근 10게임 이동평균)");
    EXPECT_EQ(flow->axisY()->titleText(), "승률(%)");
    EXPECT_EQ(flow->axisY()->max(), 100);
    EXPECT_EQ(flow->axisY()->tickInterval(), 25);

    StreakChart* streak = section.streakChart();
    EXPECT_EQ(streak->axisX()->categories(), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(streak->axisX()->titleText(), "연승 길이");
    EXPECT_EQ(streak->axisY()->titleText(), "빈도수");
    // Bars are indexed from zero, so the single run of ten sits at 9, under category "10".
    EXPECT_EQ(streak->bankerSet()->at(9), 1);
    EXPECT_EQ(streak->bankerSet()->at(0), 0);
    EXPECT_EQ(streak->playerSet()->sum(), 0);
    EXPECT_EQ(streak->playerSet()->color(), QColor(0xFF64B5F6));
    EXPECT_EQ(streak->bankerSet()->color(), QColor(0xFFE57373));
}

TEST_F(Charts, LabelStepFollowsThePointCount)
{
    struct Row {
        int results;
        double step;
    };
    // Runs of three put a Player or Banker hand in every window of ten, so the line never breaks
    // and its first piece holds all points: 11, 21 and 31 for 20, 30 and 40 hands.
    for (const Row row : {Row{30, 5}, Row{40, 7}, Row{20, 5}}) {
        QString pattern;
        for (int i = 0; i < row.results; ++i)
            pattern += (i / 3) % 2 ? 'B' : 'P';
        section.setData(resultsOf(pattern), true);
        EXPECT_EQ(section.gameFlowChart()->axisX()->tickInterval(), row.step) << row.results;
        EXPECT_EQ(section.gameFlowChart()->lines("Player")[0]->count(), row.results - 9);
    }
}

TEST_F(Charts, APositionWithoutHandsBreaksTheLine)
{
    // The window ending at 18 still reaches the Banker hand at index 9. The one ending at 19
    // covers only the ties at 10 to 19 and has no share to plot; the one ending at 20 takes in the
    // next Player hand.
    section.setData(resultsOf("PBPBPBPBPB" + QString(10, 'T') + "PBPBP"), true);
    const auto& players = section.gameFlowChart()->lines("Player");
    ASSERT_EQ(players.size(), 2);
    EXPECT_EQ(players[0]->points().last().x(), 18);
    EXPECT_EQ(players[1]->points().first().x(), 20);

    // Data without a gap must bring the chart back to a single line, with no piece left over from
    // before.
    section.setData(resultsOf("PBPBPBPBPBPB"), true);
    EXPECT_EQ(section.gameFlowChart()->lines("Player").size(), 1);
}

TEST_F(Charts, OnlyTiesLeaveTheGameFlowWithoutData)
{
    section.setData(resultsOf(QString(12, 'T')), true);
    EXPECT_TRUE(section.gameFlowShowsNoData());
    EXPECT_FALSE(section.streakShowsNoData()) << "one empty length still draws its zero columns";
    section.setData(resultsOf("PPPBBBPPPB"), true);
    EXPECT_FALSE(section.gameFlowShowsNoData());
}

TEST_F(Charts, TabsSwitchThePage)
{
    section.setData(resultsOf("PPPBBBPPPB"), true);
    EXPECT_EQ(section.currentTab(), 0);
    EXPECT_TRUE(section.gameFlowChart()->isVisibleTo(&section));
    EXPECT_FALSE(section.streakChart()->isVisibleTo(&section));
    section.setCurrentTab(1);
    EXPECT_TRUE(section.streakChart()->isVisibleTo(&section));
    EXPECT_FALSE(section.gameFlowChart()->isVisibleTo(&section));
}

} // namespace
} // namespace tivra
