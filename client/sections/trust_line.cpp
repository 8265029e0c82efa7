/*
 * Turns the archive's lifetime records into the sentences that tell the user whether a strategy
 * has beaten always betting Banker. recordVerdicts flattens the records into one list, strategies
 * first and the overall pick last, and trustLine and evidenceHeadline both read that list.
 * evidenceHeadline takes the last entry for the overall pick, so that order must hold.
 * trustExplanation works without any records.
 */
#include "sections/trust_line.hpp"

#include "models/strategy_names.hpp"
#include "picks/record_names.hpp"

#include <QCoreApplication>

#include <algorithm>

namespace tivra {

QList<RecordVerdict> recordVerdicts(const LifetimeStats& stats)
{
    QList<RecordVerdict> out;
    for (const auto& record : stats.strategies)
        out.append({strategyDisplayName(record.strategy), verdictOf(record), record.predictions});
    // The name is passed with its length, so the conversion does not depend on a terminating zero.
    const auto overall = orvane::picks::overallRecordName;
    out.append({strategyDisplayName(QString::fromUtf8(overall.data(), static_cast<qsizetype>(overall.size()))),
                verdictOf(stats.overall), stats.overall.predictions});
    return out;
}

QString trustLine(const QList<RecordVerdict>& verdicts)
{
    // False for an empty list as well, which therefore gets the same "no records yet" line.
    const bool anyRecord = std::any_of(verdicts.cbegin(), verdicts.cend(),
                                       [](const RecordVerdict& v) { return v.verdict != Verdict::NoRecord; });
    if (!anyRecord)
        return QCoreApplication::translate("TrustLine", "아직 누적 기록이 없어 어떤 전략도 믿을 근거가 없습니다");
    QList<RecordVerdict> better;
    for (const auto& v : verdicts)
        if (v.verdict == Verdict::Better)
            better.append(v);
    if (better.isEmpty())
        return QCoreApplication::translate("TrustLine", "아직 어떤 전략도 항상 뱅커보다 낫다는 근거가 없습니다");
    // Among equal counts max_element keeps the first, so the record earlier in the list is named.
    const auto best = std::max_element(better.cbegin(), better.cend(), [](const RecordVerdict& a, const RecordVerdict& b) {
        return a.predictions < b.predictions;
    });
    QString line = best->name + QCoreApplication::translate("TrustLine", "만 지금까지 항상 뱅커보다 잘 맞혔습니다 (") +
                   QString::number(best->predictions) + QCoreApplication::translate("TrustLine", "회)");
    // The sentence above says that only this record did better, which is untrue of several, so it
    // is replaced. With three better records the line names the one with most predictions, adds 2
    // others and gives that one's own count, not a sum.
    if (better.size() > 1)
        line = best->name + QCoreApplication::translate("TrustLine", " 외 ") + QString::number(better.size() - 1) +
               QCoreApplication::translate("TrustLine", "개가 지금까지 항상 뱅커보다 잘 맞혔습니다 (") + QString::number(best->predictions) +
               QCoreApplication::translate("TrustLine", "회)");
    return line;
}

QString evidenceHeadline(const QList<RecordVerdict>& verdicts)
{
    auto any = [&](Verdict wanted) {
        return std::any_of(verdicts.cbegin(), verdicts.cend(), [&](const RecordVerdict& v) { return v.verdict == wanted; });
    };
    if (any(Verdict::Better)) return {};
    // An empty list also ends here, since it holds neither verdict.
    if (!any(Verdict::NoEdge) && !any(Verdict::Worse))
        return QCoreApplication::translate("TrustLine", "기록이 아직 적어 어떤 전략도 항상 뱅커보다 낫다고 할 수 없습니다");
    const bool overallWorse = !verdicts.isEmpty() && verdicts.back().verdict == Verdict::Worse;
    if (overallWorse) return QCoreApplication::translate("TrustLine", "어떤 전략도 항상 뱅커를 이기지 못했고, 항상 뱅커가 최종 추천보다 잘 맞혔습니다");
    return QCoreApplication::translate("TrustLine", "어떤 전략도 항상 뱅커를 이기지 못했습니다");
}

QString trustExplanation(const QString& verdictMeaning)
{
    const QString fixed = QCoreApplication::translate("TrustLine",
        "괄호 안의 범위(예: 49–55%)는 95% 신뢰구간입니다. 지금까지의 기록으로 볼 때 전략의 실제 적중률이 "
        "이 범위 안에 있을 가능성이 95%라는 뜻입니다.\n\n"
        "기준은 '항상 뱅커'입니다. 매번 뱅커에 걸면 타이를 뺀 게임의 약 50.7%를 맞힙니다. 전략의 구간 "
        "전체가 이 기준보다 위에 있을 때만 '항상 뱅커보다 잘 맞혔다'고 말할 수 있고, 구간이 기준을 "
        "포함하면 차이가 운일 수 있습니다.\n\n"
        "바카라의 게임은 거의 서로 독립이라 1%p의 차이를 가리는 데도 약 1만 게임이 필요합니다.");
    return verdictMeaning.isEmpty() ? fixed : fixed + QStringLiteral("\n\n") + verdictMeaning;
}

} // namespace tivra
