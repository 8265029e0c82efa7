/*
 * Turns an ordered list of hand outcomes into the points, columns and label texts that the charts
 * draw. Two separate paths start from the same list: a sliding window gives percentage shares for
 * the flow chart, and a run counter, called once per side, gives the columns of the streak chart.
 * Outcomes are matched as exact strings, so a text other than the three constants counts for
 * neither side, yet it still takes a place in the window and ends a run. Nothing is kept between
 * calls.
 */
#include "chart_data.hpp"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tivra {

namespace {

const QString player = QStringLiteral("Player");
const QString banker = QStringLiteral("Banker");
const QString tie = QStringLiteral("Tie");

} // namespace

QMap<QString, QList<ChartDataNumeric>> prepareGameFlowData(const QStringList& outcomes)
{
    QMap<QString, QList<ChartDataNumeric>> data;
    const auto n = outcomes.size();
    if (n < chartMinimumResults)
        return data;

    QList<ChartDataNumeric> players;
    QList<ChartDataNumeric> bankers;
    int playerCount = 0;
    int bankerCount = 0;
    // Sliding counts: add the hand entering the window, drop the one leaving it.
    for (qsizetype i = 0; i < n; ++i) {
        playerCount += outcomes[i] == player;
        bankerCount += outcomes[i] == banker;
        // From index 10 on, one hand leaves for each that enters: at i = 10 hand 0 drops out and
        // the window covers 1 to 10.
        if (i >= chartMinimumResults) {
            playerCount -= outcomes[i - chartMinimumResults] == player;
            bankerCount -= outcomes[i - chartMinimumResults] == banker;
        }
        // Indexes 0 to 8 only fill the window, so the first point can have x = 9.
        if (i < chartMinimumResults - 1)
            continue;
        const int hands = playerCount + bankerCount;
        // Avoids dividing by zero. Both lists skip the position together, so they stay equally
        // long with the same x values.
        if (hands == 0)
            continue;
        const double x = static_cast<double>(i);
        players.append({x, playerCount * 100.0 / hands});
        bankers.append({x, bankerCount * 100.0 / hands});
    }
    data.insert(player, players);
    data.insert(banker, bankers);
    return data;
}

int gameFlowLabelStep(int playerPoints)
{
    // Integer division: 31 points give a step of 7, while 21 points still give 5.
    return playerPoints > 20 ? playerPoints / 4 : 5;
}

std::map<int, int> calculateStreaks(const QString& target, const QStringList& outcomes)
{
    std::map<int, int> runs;
    int run = 0;
    QString last;
    for (const QString& outcome : outcomes) {
        if (outcome == tie)
            continue;
        if (outcome == target) {
            ++run;
        } else {
            // A run is recorded only once it has ended, when its length is final.
            if (run > 0 && last == target)
                ++runs[run];
            run = 0;
        }
        last = outcome;
    }
    // A run still open at the end of the list has no later outcome to close it, so it is recorded
    // here.
    if (run > 0 && last == target)
        ++runs[run];
    return runs;
}

QMap<QString, QList<ChartDataCategory>> prepareStreakComparisonData(const QStringList& outcomes)
{
    const auto playerRuns = calculateStreaks(player, outcomes);
    const auto bankerRuns = calculateStreaks(banker, outcomes);
    int longest = 0;
    // The map is ordered by run length, so its last key is the longest run.
    if (!playerRuns.empty())
        longest = std::max(longest, playerRuns.rbegin()->first);
    if (!bankerRuns.empty())
        longest = std::max(longest, bankerRuns.rbegin()->first);
    // Hands without any run, such as only ties, still get one zero column of length 1.
    if (longest == 0 && !outcomes.isEmpty())
        longest = 1;

    auto countOf = [](const std::map<int, int>& runs, int length) {
        const auto it = runs.find(length);
        return it == runs.end() ? 0 : it->second;
    };
    QList<ChartDataCategory> players;
    QList<ChartDataCategory> bankers;
    for (int length = 1; length <= longest; ++length) {
        const QString label = QString::number(length);
        players.append({label, static_cast<double>(countOf(playerRuns, length)), playerSeriesColour});
        bankers.append({label, static_cast<double>(countOf(bankerRuns, length)), bankerSeriesColour});
    }
    QMap<QString, QList<ChartDataCategory>> data;
    data.insert(player, players);
    data.insert(banker, bankers);
    return data;
}

QString formatChartNumber(double value)
{
    // The C locale writes a point whatever the user's locale, and the trimming below looks for
    // that point: "12.50" becomes "12.5" and "100.00" becomes "100".
    QString text = QLocale::c().toString(value, 'f', 2);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A negative value that rounds to zero can be left as "-0" after trimming.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString gameFlowTooltip(const ChartDataNumeric& point)
{
    return formatChartNumber(point.x) + QCoreApplication::translate("ChartData", "턴: ") + formatChartNumber(point.y) + QStringLiteral("%");
}

QString streakTooltip(const QString& length, double count)
{
    return length + QCoreApplication::translate("ChartData", "연승: ") + formatChartNumber(count) + QCoreApplication::translate("ChartData", "회");
}

int streakAxisStep(double maxCount, int maxLabels)
{
    // Also keeps a label count of zero away from the division below.
    if (maxLabels < 1 || maxCount <= maxLabels)
        return 1;
    // Rounding up keeps the interval count within the limit: 11 over 5 labels is 2.2, so the step
    // is 3.
    return static_cast<int>(std::ceil(maxCount / maxLabels));
}

} // namespace tivra
