#pragma once

#include "models/baccarat_result.hpp"
#include "sections/chart_data.hpp"

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QStackedWidget;

namespace tivra {

struct AppTheme;
class CardFrame;
class ChartTabBar;
class GameFlowChart;
class StreakChart;

// The analysis card: the game flow (moving Player/Banker share over ten hands) and the streak pattern
// (runs per length) of the current shoe, behind two tabs. Recomputed from the results on every
// update; the charts themselves are kept and only their data replaced, so the card never flickers.
class ChartsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int tabBarHeight = 30;
    static constexpr int tabViewHeight = 150;

    explicit ChartsSection(QWidget* parent = nullptr);

    void setData(const QList<BaccaratResult>& results, bool isAnalysisReady);
    void setTheme(const AppTheme& theme);

    int currentTab() const;
    void setCurrentTab(int index);

    // What the two pages show, for checks: the charts exist once data arrived.
    GameFlowChart* gameFlowChart() const { return _flow; }
    StreakChart* streakChart() const { return _streak; }
    bool gameFlowShowsNoData() const;
    bool streakShowsNoData() const;
    // The upright title of the shown chart's vertical axis, and the colour key.
    QString axisTitleText() const;
    QString legendText() const;

private:
    void _buildGameFlowChart(const QMap<QString, QList<ChartDataNumeric>>& data);
    void _buildStreakComparisonChart(const QMap<QString, QList<ChartDataCategory>>& data);
    void _ensureCharts();

    QStringList _outcomes;
    bool _ready = false;
    bool _hasData = false;
    const AppTheme* _theme = nullptr;

    CardFrame* _card;
    QStackedLayout* _pages;
    QLabel* _notEnough;
    QLabel* _notEnoughHint;
    QLabel* _title;
    ChartTabBar* _tabs;
    QStackedWidget* _tabView;
    QStackedLayout* _flowPage;
    QStackedLayout* _streakPage;
    QLabel* _flowNoData;
    QLabel* _streakNoData;
    QLabel* _axisTitle;
    QLabel* _legend;
    GameFlowChart* _flow = nullptr;
    StreakChart* _streak = nullptr;
};

} // namespace tivra
