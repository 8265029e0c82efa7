/*
 * Draws prepared chart data with Qt Charts, as a line chart with gaps and as a paired column
 * chart. Each constructor builds the chart, its axes and its tooltip handling or fixed column
 * sets; setData then fills in values and fits the axis ranges, and setTheme only recolours the
 * axes. Both views remember the last lists they were given and ignore a repeat. The line chart
 * changes its number of series to suit the data, while the column chart keeps its two sets and
 * refills them. Tooltip texts come from the chart data functions.
 */
#include "chart_views.hpp"

#include "sections/text_style.hpp"
#include "theme_provider.hpp"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tivra {

namespace {

QFont chartFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(chartTextPixels);
    return f;
}

void styleAxis(QAbstractAxis* axis, const AppTheme& theme)
{
    axis->setLabelsColor(theme.bodyMedium.color);
    axis->setTitleBrush(theme.bodyMedium.color);
    axis->setLinePenColor(theme.divider);
    // Grid lines get half the divider's own alpha, so they stay fainter than the axis line even
    // when the divider is already translucent.
    axis->setGridLineColor(withAlpha(theme.divider, 0.5 * theme.divider.alphaF()));
}

// Hands the chart to the view, which owns it from then on, and removes margins, frame and
// backgrounds so that whatever lies behind the view shows through.
void prepareChart(QChartView* view, QChart* chart)
{
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    view->setChart(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::NoBrush);
    view->setStyleSheet(QStringLiteral("background: transparent"));
}

// Points of one line split where positions are missing.
QList<QList<QPointF>> stretches(const QList<ChartDataNumeric>& points)
{
    QList<QList<QPointF>> parts;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Neighbouring hands differ by exactly 1 in x, so a larger step means skipped positions: x
        // values 9, 10, 12 become {9, 10} and {12}. The test for i == 0 also ensures that
        // parts.last() has a list to return.
        if (i == 0 || points[i].x - points[i - 1].x > 1.0)
            parts.append(QList<QPointF>());
        parts.last().append(QPointF(points[i].x, points[i].y));
    }
    return parts;
}

} // namespace

// Both axes are added to the chart here because _setLine later attaches each new series to them.
GameFlowChart::GameFlowChart(QWidget* parent)
    : QChartView(parent), _chart(new QChart), _axisX(new QValueAxis), _axisY(new QValueAxis)
{
    prepareChart(this, _chart);
    _axisX->setTitleText(QCoreApplication::translate("ChartViews", "게임 진행 (최근 10게임 이동평균)"));
    _axisX->setLabelFormat(QStringLiteral("%d"));
    // Dynamic ticks are placed from an anchor and an interval instead of a fixed count; setData
    // supplies both for this axis.
    _axisX->setTickType(QValueAxis::TicksDynamic);
    _axisX->setTitleFont(chartFont(font()));
    _axisX->setLabelsFont(chartFont(font()));
    _axisX->setGridLineVisible(true);
    _axisY->setTitleText(QCoreApplication::translate("ChartViews", "승률(%)"));
    // A vertical axis title is drawn turned on its side; the section writes it upright above.
    _axisY->setTitleVisible(false);
    _axisY->setRange(0, 100);
    _axisY->setTickType(QValueAxis::TicksDynamic);
    // Counting from 0 in steps of 25 puts labels at 0, 25, 50, 75 and 100.
    _axisY->setTickAnchor(0);
    _axisY->setTickInterval(25);
    _axisY->setLabelFormat(QStringLiteral("%d"));
    _axisY->setTitleFont(chartFont(font()));
    _axisY->setLabelsFont(chartFont(font()));
    _chart->addAxis(_axisX, Qt::AlignBottom);
    _chart->addAxis(_axisY, Qt::AlignLeft);
}

// Any name other than "Player" gives the Banker line.
const QList<QLineSeries*>& GameFlowChart::lines(const QString& outcome) const
{
    return outcome == QLatin1String("Player") ? _player : _banker;
}

// Redraws both lines and fits the horizontal axis. The axis range is read from the Player list
// alone, which works because prepareGameFlowData gives both lists the same x values.
void GameFlowChart::setData(const QList<ChartDataNumeric>& players, const QList<ChartDataNumeric>& bankers)
{
    // The remembered lists start empty, so a first call with two empty lists also returns here and
    // leaves the axis untouched.
    if (players == _lastPlayers && bankers == _lastBankers)
        return;
    _lastPlayers = players;
    _lastBankers = bankers;
    _setLine(_player, players, QStringLiteral("Player"), playerSeriesColour);
    _setLine(_banker, bankers, QStringLiteral("Banker"), bankerSeriesColour);

    double low = 0;
    double high = 1;
    if (!players.isEmpty()) {
        low = players.first().x;
        high = players.last().x;
    }
    // The first few points get a short axis of whole steps rather than one lone tick.
    const int step = gameFlowLabelStep(static_cast<int>(players.size()));
    // A single point at x = 9 has a span of 0, so the axis becomes 9 to 13 in steps of 1. Eleven
    // points from 9 to 19 span 10, which is no longer under twice the step of 5, so the ticks fall
    // on 9, 14 and 19.
    const bool few = high - low < 2.0 * step;
    if (few)
        high = std::max(high, low + 4);
    _axisX->setRange(low, high);
    _axisX->setTickAnchor(low);
    _axisX->setTickInterval(few ? 1 : step);
}

// Brings the number of series in line with the number of unbroken stretches, reusing those that
// exist, then gives each its points. No points means no stretches, which removes the whole line.
void GameFlowChart::_setLine(QList<QLineSeries*>& line, const QList<ChartDataNumeric>& points, const QString& name,
                             const QColor& colour)
{
    const auto parts = stretches(points);
    while (line.size() > parts.size()) {
        QLineSeries* gone = line.takeLast();
        // removeSeries hands ownership back to the caller, hence the delete.
        _chart->removeSeries(gone);
        delete gone;
    }
    while (line.size() < parts.size()) {
        auto* series = new QLineSeries;
        series->setName(name);
        series->setPen(QPen(colour, 2.0));
        series->setPointsVisible(false);
        series->setPointLabelsVisible(false);
        // The series must belong to the chart before axes can be attached to it.
        _chart->addSeries(series);
        series->attachAxis(_axisX);
        series->attachAxis(_axisY);
        // The lambda may hold the bare series pointer because the connection ends when the series
        // is deleted.
        connect(series, &QLineSeries::clicked, this, [this, series](const QPointF& at) { _showTooltip(series, at); });
        connect(series, &QLineSeries::hovered, this, [this, series](const QPointF& at, bool entered) {
            if (entered)
                _showTooltip(series, at);
        });
        line.append(series);
    }
    // Both lists now have the same length. replace() swaps in all the points at once instead of
    // one by one.
    for (qsizetype i = 0; i < parts.size(); ++i)
        line[i]->replace(parts[i]);
}

// The line reports where it was touched; the tooltip names the data point nearest to that place.
void GameFlowChart::_showTooltip(QLineSeries* series, const QPointF& at)
{
    const auto points = series->points();
    if (points.isEmpty())
        return;
    // Only the horizontal distance counts: a touch at x = 12.4 names the point at 12, however
    // steep the line is there.
    const auto nearest = std::min_element(points.begin(), points.end(), [&at](const QPointF& a, const QPointF& b) {
        return std::abs(a.x() - at.x()) < std::abs(b.x() - at.x());
    });
    QToolTip::showText(QCursor::pos(), gameFlowTooltip({nearest->x(), nearest->y()}), this);
}

void GameFlowChart::setTheme(const AppTheme& theme)
{
    styleAxis(_axisX, theme);
    styleAxis(_axisY, theme);
}

// Builds the series with its two sets once; setData changes only their values. The series and the
// axes are both in the chart before they are attached to each other.
StreakChart::StreakChart(QWidget* parent)
    : QChartView(parent), _chart(new QChart), _series(new QBarSeries), _playerSet(new QBarSet(QStringLiteral("Player"))),
      _bankerSet(new QBarSet(QStringLiteral("Banker"))), _axisX(new QBarCategoryAxis), _axisY(new QValueAxis)
{
    prepareChart(this, _chart);
    _playerSet->setColor(playerSeriesColour);
    _playerSet->setBorderColor(playerSeriesColour);
    _bankerSet->setColor(bankerSeriesColour);
    _bankerSet->setBorderColor(bankerSeriesColour);
    _series->append(_playerSet);
    _series->append(_bankerSet);
    _series->setBarWidth(0.7);
    _chart->addSeries(_series);

    _axisX->setTitleText(QCoreApplication::translate("ChartViews", "연승 길이"));
    _axisX->setGridLineVisible(false);
    _axisX->setTitleFont(chartFont(font()));
    _axisX->setLabelsFont(chartFont(font()));
    _axisY->setTitleText(QCoreApplication::translate("ChartViews", "빈도수"));
    _axisY->setTitleVisible(false);
    _axisY->setTickType(QValueAxis::TicksDynamic);
    _axisY->setTickAnchor(0);
    _axisY->setTickInterval(1);
    _axisY->setLabelFormat(QStringLiteral("%d"));
    _axisY->setTitleFont(chartFont(font()));
    _axisY->setLabelsFont(chartFont(font()));
    _chart->addAxis(_axisX, Qt::AlignBottom);
    _chart->addAxis(_axisY, Qt::AlignLeft);
    _series->attachAxis(_axisX);
    _series->attachAxis(_axisY);

    auto tooltip = [this](int index, QBarSet* set) {
        // The label and the value are looked up by the same index, so one outside the current
        // categories shows nothing.
        if (index < 0 || index >= _axisX->count())
            return;
        QToolTip::showText(QCursor::pos(),
                           QCoreApplication::translate("ChartViews", "<b>연승</b><br>") + streakTooltip(_axisX->at(index), set->at(index)), this);
    };
    connect(_series, &QBarSeries::clicked, this, tooltip);
    connect(_series, &QBarSeries::hovered, this, [tooltip](bool entered, int index, QBarSet* set) {
        if (entered)
            tooltip(index, set);
    });
}

// Replaces the columns and fits the count axis. Category labels come from the Player list only, so
// both lists must cover the same run lengths in the same order, as prepareStreakComparisonData
// makes them.
void StreakChart::setData(const QList<ChartDataCategory>& players, const QList<ChartDataCategory>& bankers)
{
    if (players == _lastPlayers && bankers == _lastBankers)
        return;
    _lastPlayers = players;
    _lastBankers = bankers;

    QStringList categories;
    QList<qreal> playerValues;
    QList<qreal> bankerValues;
    double highest = 0;
    for (const auto& c : players) {
        categories.append(c.label);
        playerValues.append(c.value);
        highest = std::max(highest, c.value);
    }
    for (const auto& c : bankers) {
        bankerValues.append(c.value);
        highest = std::max(highest, c.value);
    }
    if (_axisX->categories() != categories)
        _axisX->setCategories(categories);
    // append() adds behind the existing values, so the old ones have to go first.
    _playerSet->remove(0, _playerSet->count());
    _playerSet->append(playerValues);
    _bankerSet->remove(0, _bankerSet->count());
    _bankerSet->append(bankerValues);

    // Room for a handful of labels in the chart's height.
    const int step = streakAxisStep(highest, 4);
    // Rounds the top up to a whole step so that the highest column ends at or below a label: a
    // highest count of 10 gives step 3 and top 12. With only zeros the top is 1, which keeps the
    // range from collapsing.
    const double top = std::max(1.0, std::ceil(highest / step) * step);
    _axisY->setRange(0, top);
    _axisY->setTickInterval(step);
}

void StreakChart::setTheme(const AppTheme& theme)
{
    styleAxis(_axisX, theme);
    styleAxis(_axisY, theme);
}

} // namespace tivra
