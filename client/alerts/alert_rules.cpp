/*
 * Compares two snapshots of the dashboard and returns what changed between them as Korean alert
 * lines. It keeps no state, so the caller must hold on to the earlier snapshot. Reading is listed
 * before streak, pick and hand, and as AlertWatch makes the first line its title, a streak heads
 * the hand that completed it.
 */
#include "alerts/alert_rules.hpp"

#include <QCoreApplication>

namespace tivra {

namespace {

bool isSide(const QString& pick) { return pick == QLatin1String("Player") || pick == QLatin1String("Banker"); }

} // namespace

QString sideWord(const QString& side) {
    return side == QLatin1String("Player") ? QCoreApplication::translate("AlertRules", "플레이어") : QCoreApplication::translate("AlertRules", "뱅커");
}

QList<AlertEvent> alertEvents(const AlertView& before, const AlertView& after, const AlertSwitches& switches) {
    QList<AlertEvent> events;
    // Before the first answer nothing was being read, so nothing has stopped.
    if (switches.readingStopped && before.known && after.known && before.stale != after.stale)
        events.append(after.stale ? AlertEvent{AlertKind::ReadingStopped, QCoreApplication::translate("AlertRules", "읽기 멈춤: 테이블을 읽지 못하고 있습니다")}
                                  : AlertEvent{AlertKind::ReadingAgain, QCoreApplication::translate("AlertRules", "다시 읽는 중")});
    // Several hands that arrive in one step, say from 4 to 6, count as one new hand and are told
    // with the last count.
    const bool newHand = after.sessionId == before.sessionId && after.hands > before.hands && !after.lastSide.isEmpty();
    // The earlier run is compared, not just the new one for equality: with a length of 3, a jump
    // from 2 to 4 is still told, while 3 to 4 is not.
    if (switches.streak && newHand && after.runLength >= switches.streakLength &&
        (before.lastSide != after.lastSide || before.runLength < switches.streakLength))
        events.append({AlertKind::Streak,
                       QCoreApplication::translate("AlertRules", "%1 %2연속").arg(sideWord(after.lastSide)).arg(after.runLength)});
    if (switches.pickChanged && isSide(before.pick) && isSide(after.pick) && before.pick != after.pick)
        events.append({AlertKind::PickChanged, QCoreApplication::translate("AlertRules", "최종 추천이 %1로 바뀌었습니다").arg(sideWord(after.pick))});
    if (switches.everyHand && newHand)
        events.append({AlertKind::NewHand, QCoreApplication::translate("AlertRules", "새 핸드: %1 (%2번째)").arg(sideWord(after.lastSide)).arg(after.hands)});
    return events;
}

} // namespace tivra
