/*
 * Turns lifetime records and the archive's state into the dashboard's Korean text. lifetimeLine
 * formats one record, and showLifetime and baselineLine build on it; showLifetime also adds the
 * verdict and picks the label's colour. Apart from showLifetime, which writes to a label, the
 * functions return strings and keep no state.
 */
#include "sections/lifetime_text.hpp"

#include "sections/percent.hpp"
#include "sections/strategy_card.hpp"
#include "sections/text_style.hpp"

#include <QCoreApplication>

namespace tivra {

namespace {

QString percentText(double fraction) { return QString::number(fractionPercent(fraction)) + QStringLiteral("%"); }

} // namespace

QString verdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Better: return QCoreApplication::translate("LifetimeText", "지금까지는 항상 뱅커보다 잘 맞혔습니다");
    case Verdict::Worse: return QCoreApplication::translate("LifetimeText", "지금까지는 항상 뱅커보다 못 맞혔습니다");
    case Verdict::NoEdge: return QCoreApplication::translate("LifetimeText", "항상 뱅커보다 낫다는 근거가 아직 없습니다");
    case Verdict::TooFew: return QCoreApplication::translate("LifetimeText", "표본 부족");
    // NoRecord leaves the switch and shares the final return, which also covers a value outside
    // the enum.
    case Verdict::NoRecord: break;
    }
    return QCoreApplication::translate("LifetimeText", "아직 누적 기록이 없습니다");
}

QString lifetimeLine(const LifetimeRecord& record) {
    // Without a hit rate there is nothing to dereference, and the interval and count are left out
    // too.
    if (!record.hitRate) return QCoreApplication::translate("LifetimeText", "누적 기록 없음");
    return QCoreApplication::translate("LifetimeText", "누적 ") + percentText(*record.hitRate) + QStringLiteral(" (") +
           QString::number(fractionPercent(record.low)) + QStringLiteral("–") + percentText(record.high) +
           QStringLiteral(") · ") + QString::number(record.predictions) + QCoreApplication::translate("LifetimeText", "회");
}

void showLifetime(QLabel* label, const LifetimeRecord* record, const LifetimeRecord* alwaysBanker,
                  const AppTheme& theme) {
    // Both records must be present, though alwaysBanker is not read any further here: a verdict is
    // worded against always-Banker, so it is not shown without that record.
    if (!record || !alwaysBanker) {
        setLabelText(label, QCoreApplication::translate("LifetimeText", "누적 기록 없음"));
        styleLabel(label, theme.disabled, 11);
        return;
    }
    const Verdict verdict = verdictOf(*record);
    QString text = lifetimeLine(*record);
    // With NoRecord the line stands alone; adding the verdict would append a second "no record"
    // sentence.
    if (verdict != Verdict::NoRecord) text += QStringLiteral(" — ") + verdictText(verdict);
    setLabelText(label, text);
    const QColor colour = verdict == Verdict::Better  ? theme.hitText
                          : verdict == Verdict::Worse ? theme.missText
                                                      : theme.secondaryText;
    styleLabel(label, colour, 11);
}

QString baselineLine(const LifetimeRecord& alwaysBanker) {
    return QCoreApplication::translate("LifetimeText", "항상 뱅커 기준: ") + lifetimeLine(alwaysBanker);
}

// Any state other than "retrying" or "off" gives an empty string, even if lastError is set, and
// callers use the emptiness to hide the label.
QString archiveWarningLine(const ArchiveHealth& archive) {
    QString line;
    if (archive.state == QStringLiteral("retrying"))
        line = QCoreApplication::translate("LifetimeText", "기록 저장 실패, 다시 시도하는 중 (대기 %1턴)").arg(archive.pendingTurns);
    else if (archive.state == QStringLiteral("off"))
        line = QCoreApplication::translate("LifetimeText", "기록 저장 꺼짐");
    else
        return {};
    // The error is added after arg() has run, so a "%1" inside the error text is not taken for a
    // placeholder.
    if (!archive.lastError.isEmpty()) line += QStringLiteral(": ") + archive.lastError;
    return line;
}

} // namespace tivra
