#pragma once

#include <QList>
#include <QString>

namespace tivra {

struct BaccaratResult;

// "<count> (<percent>%)", the percentage of all results (Unknown included), halves rounded up.
QString countWithPercent(qsizetype count, qsizetype total);

// "분석 데이터 수집 중 (<n>/10)" and "수집: <n>/10".
QString collectingStatusText(qsizetype resultCount);
QString collectedText(qsizetype resultCount);

struct OutcomeCounts {
    qsizetype player = 0;
    qsizetype banker = 0;
    qsizetype tie = 0;
};
OutcomeCounts countOutcomes(const QList<BaccaratResult>& results);

} // namespace tivra
