#pragma once

#include "sections/chart_data.hpp"

#include <QChartView>
#include <QList>

class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QLineSeries;
class QValueAxis;

namespace tivra {

struct AppTheme;

// Axis labels and titles of both charts are this many pixels high.
inline constexpr int chartTextPixels = 11;

// The game flow as two lines, Player and Banker, over the hand number. A position without a point
// breaks its line, so each line is drawn as one series per unbroken stretch.
class GameFlowChart : public QChartView {
    Q_OBJECT
public:
    explicit GameFlowChart(QWidget* parent = nullptr);

    void setData(const QList<ChartDataNumeric>& players, const QList<ChartDataNumeric>& bankers);
    void setTheme(const AppTheme& theme);

    QValueAxis* axisX() const { return _axisX; }
    QValueAxis* axisY() const { return _axisY; }
    // The stretches of one line, "Player" or "Banker".
    const QList<QLineSeries*>& lines(const QString& outcome) const;

private:
    void _setLine(QList<QLineSeries*>& line, const QList<ChartDataNumeric>& points, const QString& name,
                  const QColor& colour);
    void _showTooltip(QLineSeries* series, const QPointF& at);

    QChart* _chart;
    QValueAxis* _axisX;
    QValueAxis* _axisY;
    QList<QLineSeries*> _player;
    QList<QLineSeries*> _banker;
    QList<ChartDataNumeric> _lastPlayers;
    QList<ChartDataNumeric> _lastBankers;
};

// Runs per length as side-by-side Player and Banker columns.
class StreakChart : public QChartView {
    Q_OBJECT
public:
    explicit StreakChart(QWidget* parent = nullptr);

    void setData(const QList<ChartDataCategory>& players, const QList<ChartDataCategory>& bankers);
    void setTheme(const AppTheme& theme);

    QBarCategoryAxis* axisX() const { return _axisX; }
    QValueAxis* axisY() const { return _axisY; }
    QBarSet* playerSet() const { return _playerSet; }
    QBarSet* bankerSet() const { return _bankerSet; }

private:
    QChart* _chart;
    QBarSeries* _series;
    QBarSet* _playerSet;
    QBarSet* _bankerSet;
    QBarCategoryAxis* _axisX;
    QValueAxis* _axisY;
    QList<ChartDataCategory> _lastPlayers;
    QList<ChartDataCategory> _lastBankers;
};

} // namespace tivra
