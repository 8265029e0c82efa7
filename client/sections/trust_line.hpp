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

// The card's first line, in its largest type, while no record has shown an edge: that none has
// beaten always-Banker (or that there are too few turns to tell), and when the overall pick did
// worse, that always-Banker did better. Empty once some record has shown an edge.
QString evidenceHeadline(const QList<RecordVerdict>& verdicts);

// The "?" explanation of the interval and the baseline, ending with the service's one line on what
// its verdicts mean (when it sent one).
QString trustExplanation(const QString& verdictMeaning = {});

} // namespace tivra
