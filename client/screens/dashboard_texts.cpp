#include "dashboard_texts.hpp"

#include "models/baccarat_result.hpp"
#include "sections/percent.hpp"

#include <QCoreApplication>

namespace tivra {

namespace {
constexpr qsizetype shownSessionChars = 10;
}

QString sessionIdDisplay(const QString& currentSessionId)
{
    if (currentSessionId.isEmpty())
        return QStringLiteral("N/A");
    QString first = currentSessionId.section(QLatin1Char('_'), 0, 0);
    if (first.size() > shownSessionChars)
        first = first.left(shownSessionChars) + QStringLiteral("...");
    return first;
}

QString countWithPercent(qsizetype count, qsizetype total)
{
    return QString::number(count) + QStringLiteral(" (") + QString::number(countPercent(count, total)) +
           QStringLiteral("%)");
}

QString collectingStatusText(qsizetype resultCount)
{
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
