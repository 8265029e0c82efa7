#pragma once

#include "models/lifetime_stats.hpp"

#include <QString>

class QLabel;

namespace tivra {

// The verdict in the dashboard's words.
QString verdictText(Verdict verdict);

// "누적 52% (49–55%) · 1234회": the lifetime hit rate, its interval and the number of predictions.
QString lifetimeLine(const LifetimeRecord& record);

struct AppTheme;

// Fills a label with a record's lifetime line and the service's verdict on it against always-Banker
// ("표본 부족" below the turns a verdict needs), coloured by the verdict; "누적 기록 없음" while the
// archive has given nothing.
void showLifetime(QLabel* label, const LifetimeRecord* record, const LifetimeRecord* alwaysBanker,
                  const AppTheme& theme);

// "항상 뱅커 기준: 누적 51% (49–53%) · 1234회".
QString baselineLine(const LifetimeRecord& alwaysBanker);

// The small warning while the archive is not writing: "기록 저장 실패, 다시 시도하는 중 (대기 12턴): <error>" or
// "기록 저장 꺼짐: <error>"; empty while it writes.
QString archiveWarningLine(const ArchiveHealth& archive);

} // namespace tivra
