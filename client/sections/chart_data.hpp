#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>

namespace tivra {

struct ChartDataNumeric {
    double x = 0;
    double y = 0;
    friend bool operator==(const ChartDataNumeric&, const ChartDataNumeric&) = default;
};

struct ChartDataCategory {
    QString label;
    double value = 0;
    QColor colour;
    friend bool operator==(const ChartDataCategory&, const ChartDataCategory&) = default;
};

inline const QColor playerSeriesColour{0xFF64B5F6};
inline const QColor bankerSeriesColour{0xFFE57373};

// The charts need ten hands before they have anything to show.
inline constexpr int chartMinimumResults = 10;

// "Player" and "Banker" → moving share (percent) over the ten hands ending at each position from the
// tenth on; positions whose window holds no Player or Banker hand give no point. Empty below ten.
QMap<QString, QList<ChartDataNumeric>> prepareGameFlowData(const QStringList& outcomes);

// Label step of the game-flow chart's horizontal axis for the given number of Player points.
int gameFlowLabelStep(int playerPoints);

// Run length → number of runs of the target outcome; ties neither extend nor end a run.
std::map<int, int> calculateStreaks(const QString& target, const QStringList& outcomes);

// "Player" and "Banker" → one category per run length from 1 to the longest run of either, zero where
// none; both lists are empty for no outcomes.
QMap<QString, QList<ChartDataCategory>> prepareStreakComparisonData(const QStringList& outcomes);

// Tooltip texts: "<x>턴: <y>%" for a game-flow point and "<length>연승: <count>회" for a streak column.
QString gameFlowTooltip(const ChartDataNumeric& point);
QString streakTooltip(const QString& length, double count);

// A chart value as its labels write it: up to two decimals, without trailing zeros.
QString formatChartNumber(double value);

// Whole-number step of the streak chart's count axis: 1 while the counts fit its few label rows, else
// the smallest step that keeps at most `maxLabels` intervals, so labels never stack on each other.
int streakAxisStep(double maxCount, int maxLabels);

} // namespace tivra
