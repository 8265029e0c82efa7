#pragma once

#include "models/lifetime_stats.hpp"

#include <QList>
#include <QString>

namespace tivra {

// One record's verdict against always betting Banker, with what it rests on.
struct RecordVerdict {
    QString name;
    Verdict verdict = Verdict::NoRecord;
    qint64 predictions = 0;
};

// The verdicts of the six strategies and the overall pick, from the archive's records.
QList<RecordVerdict> recordVerdicts(const LifetimeStats& stats);

// The one plain line of what the figures show so far: the records that did better than always
// Banker (the one with most predictions named, with its count), else that none has shown it.
QString trustLine(const QList<RecordVerdict>& verdicts);

// The "?" explanation of the interval and the baseline.
QString trustExplanation();

} // namespace tivra
