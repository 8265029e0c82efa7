/*
 * Shows a card that holds either a waiting message or two charts behind tabs. setData picks
 * between them, reduces the results to their outcomes and, if these changed, sends them through
 * the chart data functions to the two build methods, each of which shows its chart or a no-data
 * label. A press on the tab bar comes back through a callback to setCurrentTab, which keeps bar,
 * page and axis title in step. The chart views are created on first need and take the theme
 * remembered by setTheme.
 */
#include "charts_section.hpp"

#include "sections/card_frame.hpp"
#include "sections/chart_views.hpp"
#include "sections/text_style.hpp"
#include "theme_provider.hpp"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tivra {

// Two tab labels side by side; the selected one is semi-bold and underlined by a line exactly as wide
// as its text.
class ChartTabBar : public QWidget {
public:
    static constexpr int labelPixels = 10;
    static constexpr double indicatorThickness = 1.5;

    // The callback is called on each mouse press without a check, so it must hold a function.
    ChartTabBar(const QStringList& titles, std::function<void(int)> onSelect, QWidget* parent)
        : QWidget(parent), _titles(titles), _onSelect(std::move(onSelect))
    {
        setFixedHeight(ChartsSection::tabBarHeight);
        setCursor(Qt::PointingHandCursor);
    }

    int current() const { return _current; }
    void setCurrent(int index)
    {
        // setCurrent does not call the callback, so the callback may itself call setCurrent
        // without looping.
        if (index == _current)
            return;
        _current = index;
        update();
    }
    void setColours(const QColor& selected, const QColor& other, const QColor& divider)
    {
        if (selected == _selected && other == _other && divider == _divider)
            return;
        _selected = selected;
        _other = other;
        _divider = divider;
        update();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const int count = static_cast<int>(_titles.size());
        // Maps the press to an equal share of the width: x = 150 on a 200 pixel bar with two tabs
        // gives index 1. The clamp catches positions on or past the edges, and max() avoids
        // dividing by a zero width. At least one title is needed, or the clamp's upper bound falls
        // below its lower one.
        const int index = std::clamp(static_cast<int>(event->position().x() * count / std::max(1, width())), 0, count - 1);
        // The bar does not select the tab itself; the owner answers by calling setCurrent.
        _onSelect(index);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int count = static_cast<int>(_titles.size());
        const double slot = static_cast<double>(width()) / count;
        p.setPen(QPen(_divider, 0.5));
        // A half-pixel line centred a quarter pixel above the bottom edge lies fully inside the
        // widget.
        p.drawLine(QPointF(0, height() - 0.25), QPointF(width(), height() - 0.25));
        for (int i = 0; i < count; ++i) {
            QFont f = font();
            f.setPixelSize(labelPixels);
            f.setWeight(i == _current ? QFont::DemiBold : QFont::Normal);
            p.setFont(f);
            p.setPen(i == _current ? _selected : _other);
            // The text box ends above the indicator strip, so text and underline do not share
            // space.
            const QRectF box(i * slot, 0, slot, height() - indicatorThickness);
            p.drawText(box, Qt::AlignCenter, _titles[i]);
            if (i == _current) {
                // Measured with the font just used for drawing, since semi-bold text is wider than
                // normal text. For the second of two tabs on a 200 pixel bar the centre is 150, so
                // a 40 pixel text is underlined from 130 to 170.
                const double textWidth = QFontMetricsF(f).horizontalAdvance(_titles[i]);
                const double left = box.center().x() - textWidth / 2;
                p.fillRect(QRectF(left, height() - indicatorThickness, textWidth, indicatorThickness), _selected);
            }
        }
    }

private:
    QStringList _titles;
    std::function<void(int)> _onSelect;
    int _current = 0;
    QColor _selected;
    QColor _other;
    QColor _divider;
};

namespace {

// Makes a page that starts on its no-data label, because the first widget added to a stacked
// layout becomes the current one. The layout is returned through the reference so that a chart can
// be added later.
QWidget* pageWith(QStackedLayout*& layout, QLabel* noData)
{
    auto* page = new QWidget;
    layout = new QStackedLayout(page);
    noData->setAlignment(Qt::AlignCenter);
    layout->addWidget(noData);
    return page;
}

} // namespace

// Builds the waiting page and the tabbed page, but no chart view yet.
ChartsSection::ChartsSection(QWidget* parent)
    : QWidget(parent), _card(new CardFrame(this)), _pages(new QStackedLayout),
      _notEnough(new QLabel(QCoreApplication::translate("ChartsSection", "차트 분석을 위한 데이터가 부족합니다."))),
      _notEnoughHint(new QLabel(QCoreApplication::translate("ChartsSection", "(최소 10개 결과 필요)"))), _title(new QLabel(QCoreApplication::translate("ChartsSection", "분석 차트"))),
      _tabView(new QStackedWidget), _flowNoData(new QLabel(QCoreApplication::translate("ChartsSection", "데이터 없음"))),
      _streakNoData(new QLabel(QCoreApplication::translate("ChartsSection", "데이터 없음"))), _axisTitle(new QLabel), _legend(new QLabel)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
    auto* cardLayout = new QVBoxLayout(_card);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    cardLayout->addLayout(_pages);

    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addStretch(1);
    for (QLabel* line : {_notEnough, _notEnoughHint}) {
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        waitingLayout->addWidget(line);
    }
    waitingLayout->addStretch(1);
    // The waiting page must be added first: setData selects it as index 0 and the charts as index
    // 1.
    _pages->addWidget(waiting);

    auto* charts = new QWidget;
    auto* chartsLayout = new QVBoxLayout(charts);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    chartsLayout->setSpacing(2);
    chartsLayout->addWidget(_title);
    // The lambda reaches members that are set up further down, which is fine because it runs only
    // on a mouse press.
    _tabs = new ChartTabBar({QCoreApplication::translate("ChartsSection", "게임흐름"), QCoreApplication::translate("ChartsSection", "연승패턴")},
                            [this](int index) { setCurrentTab(index); }, charts);
    chartsLayout->addWidget(_tabs);
    // The vertical axis's title, upright, and which colour is which side.
    auto* keyRow = new QHBoxLayout;
    keyRow->setContentsMargins(2, 2, 2, 0);
    keyRow->addWidget(_axisTitle);
    keyRow->addStretch(1);
    keyRow->addWidget(_legend);
    chartsLayout->addLayout(keyRow);
    _tabView->setMinimumHeight(tabViewHeight);
    // The page order must match the tab titles above, since one index selects both.
    _tabView->addWidget(pageWith(_flowPage, _flowNoData));
    _tabView->addWidget(pageWith(_streakPage, _streakNoData));
    chartsLayout->addWidget(_tabView, 1);
    _pages->addWidget(charts);
    // Bar and pages already stand at 0; this call is needed for the axis title text. It comes last
    // because it uses the tab bar, the pages and the title label.
    setCurrentTab(0);
}

int ChartsSection::currentTab() const
{
    return _tabs->current();
}

// Both a tab press and outside callers come through here. Any index other than 0 gets the title of
// the count axis.
void ChartsSection::setCurrentTab(int index)
{
    _tabs->setCurrent(index);
    _tabView->setCurrentIndex(index);
    setLabelText(_axisTitle, index == 0 ? QCoreApplication::translate("ChartsSection", "↑ 승률(%)") : QCoreApplication::translate("ChartsSection", "↑ 빈도수"));
}

QString ChartsSection::axisTitleText() const
{
    return _axisTitle->text();
}

QString ChartsSection::legendText() const
{
    return _legend->text();
}

bool ChartsSection::gameFlowShowsNoData() const
{
    return _flowPage->currentWidget() == _flowNoData;
}

bool ChartsSection::streakShowsNoData() const
{
    return _streakPage->currentWidget() == _streakNoData;
}

void ChartsSection::_ensureCharts()
{
    // The two views are made together, so _flow alone tells whether both exist.
    if (_flow)
        return;
    // Chart views are costly to make, so they wait for the first shoe that can fill them.
    // Made inside their pages so that they take the screen's font from the start.
    _flow = new GameFlowChart(_flowPage->parentWidget());
    _flowPage->addWidget(_flow);
    _streak = new StreakChart(_streakPage->parentWidget());
    _streakPage->addWidget(_streak);
    // A theme set before the charts existed could not reach them, so it is applied now.
    if (_theme) {
        _flow->setTheme(*_theme);
        _streak->setTheme(*_theme);
    }
}

// Needs both the ready flag and at least ten results. Otherwise only the visible page changes: the
// charts and the remembered outcomes stay, so the same list coming back later needs no rebuild.
void ChartsSection::setData(const QList<BaccaratResult>& results, bool isAnalysisReady)
{
    const bool showCharts = isAnalysisReady && results.size() >= chartMinimumResults;
    _pages->setCurrentIndex(showCharts ? 1 : 0);
    if (!showCharts)
        return;

    QStringList outcomes;
    outcomes.reserve(results.size());
    for (const auto& r : results)
        outcomes.append(r.outcome);
    // Only the outcomes are compared, so results that differ in other fields do not cause a
    // rebuild.
    if (_hasData && outcomes == _outcomes)
        return;
    _outcomes = std::move(outcomes);
    _hasData = true;
    _buildGameFlowChart(prepareGameFlowData(_outcomes));
    _buildStreakComparisonChart(prepareStreakComparisonData(_outcomes));
}

void ChartsSection::_buildGameFlowChart(const QMap<QString, QList<ChartDataNumeric>>& data)
{
    const auto players = data.find(QStringLiteral("Player"));
    const auto bankers = data.find(QStringLiteral("Banker"));
    // The lists are empty when no window held a Player or Banker hand, as with ten ties. Testing
    // one side is enough because both gain their points together.
    if (players == data.end() || bankers == data.end() || players->isEmpty()) {
        _flowPage->setCurrentWidget(_flowNoData);
        return;
    }
    // Has to come before _flow is used, which is null until the first data that can be drawn.
    _ensureCharts();
    _flow->setData(*players, *bankers);
    _flowPage->setCurrentWidget(_flow);
}

// Shows the streak columns. Ten ties still give one zero column per side, so this chart appears
// even when the flow page shows its no-data label.
void ChartsSection::_buildStreakComparisonChart(const QMap<QString, QList<ChartDataCategory>>& data)
{
    const auto players = data.find(QStringLiteral("Player"));
    const auto bankers = data.find(QStringLiteral("Banker"));
    if (players == data.end() || bankers == data.end() || (players->isEmpty() && bankers->isEmpty())) {
        _streakPage->setCurrentWidget(_streakNoData);
        return;
    }
    _ensureCharts();
    _streak->setData(*players, *bankers);
    _streakPage->setCurrentWidget(_streak);
}

void ChartsSection::setTheme(const AppTheme& theme)
{
    // Keeps the address, not a copy, because _ensureCharts may need it much later. The theme
    // object must therefore stay alive as long as this section can still create its charts.
    _theme = &theme;
    _card->setTheme(theme);
    styleLabel(_notEnough, theme.disabled, 12);
    styleLabel(_notEnoughHint, theme.disabled, 11);
    styleLabel(_title, theme.titleMedium.color, 14, QFont::Bold);
    styleLabel(_flowNoData, theme.disabled, 12);
    styleLabel(_streakNoData, theme.disabled, 12);
    styleLabel(_axisTitle, theme.bodyMedium.color, chartTextPixels);
    // The legend colours its squares with span tags, which need rich text. The colours come from
    // the same constants as the lines and columns, so the key matches the charts.
    _legend->setTextFormat(Qt::RichText);
    setLabelText(_legend, QStringLiteral("<span style=\"color:%1\">■</span> Player &nbsp; "
                                         "<span style=\"color:%2\">■</span> Banker")
                              .arg(playerSeriesColour.name(), bankerSeriesColour.name()));
    styleLabel(_legend, theme.bodyMedium.color, chartTextPixels);
    _tabs->setColours(theme.primary, theme.bodyMedium.color, theme.divider);
    // Charts created after this call get the theme in _ensureCharts instead.
    if (_flow) {
        _flow->setTheme(theme);
        _streak->setTheme(theme);
    }
}

} // namespace tivra
