/*
 * Builds the dashboard's count and progress strings and tallies results by outcome; no function
 * here keeps state between calls.
 */
#include "dashboard_texts.hpp"

#include "models/baccarat_result.hpp"
#include "sections/percent.hpp"

#include <QCoreApplication>

namespace tivra {

QString countWithPercent(qsizetype count, qsizetype total)
{
    // 3 of 8 is 37.5%, shown as "3 (38%)".
    return QString::number(count) + QStringLiteral(" (") + QString::number(countPercent(count, total)) +
           QStringLiteral("%)");
}

QString collectingStatusText(qsizetype resultCount)
{
    // Only the lead-in is translated, so a translation must leave its bracket open for the count.
    return QCoreApplication::translate("DashboardTexts", "분석 데이터 수집 중 (") + QString::number(resultCount) + QStringLiteral("/10)");
}

QString collectedText(qsizetype resultCount)
{
    return QCoreApplication::translate("DashboardTexts", "수집: ") + QString::number(resultCount) + QStringLiteral("/10");
}

OutcomeCounts countOutcomes(const QList<BaccaratResult>& results)
{
    OutcomeCounts counts;
    for (const auto& r : results) {
        // Another outcome adds to none, so the three can sum to less than the list's size.
        if (r.outcome == outcome::player)
            ++counts.player;
        else if (r.outcome == outcome::banker)
            ++counts.banker;
        else if (r.outcome == outcome::tie)
            ++counts.tie;
    }
    return counts;
}

} // namespace tivra
