/*
 * Works out from a few points in time whether the shown data is live, and words the result as a
 * status line. freshnessAt does the arithmetic with the time it is given; freshnessText and
 * readingStatusText look only at the resulting Freshness and the reading, never at a clock.
 * freshnessAt leaves serviceStopped false, so whoever knows that the service ended must set it
 * before asking for the text.
 */
#include "providers/freshness.hpp"

#include <QCoreApplication>

namespace tivra {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Whole seconds, never negative: a reading time a little ahead of this clock counts as just now.
QString secondsText(milliseconds d) {
    // The cast cuts toward zero, so 3999 ms shows as 3, and -2500 ms becomes -2 and then 0.
    return QString::number(std::max<qint64>(0, duration_cast<seconds>(d).count())) + QCoreApplication::translate("Freshness", "초");
}

} // namespace

Freshness freshnessAt(std::chrono::system_clock::time_point now, std::chrono::system_clock::time_point startedAt,
                      std::optional<std::chrono::system_clock::time_point> lastReachedAt,
                      std::optional<std::chrono::system_clock::time_point> lastReadAt) {
    Freshness f;
    if (lastReachedAt) f.sinceReached = duration_cast<milliseconds>(now - *lastReachedAt);
    if (lastReadAt) f.sinceRead = duration_cast<milliseconds>(now - *lastReadAt);
    // A service never reached is timed from the start, which gives it a grace period: after 3 s it
    // is neither connected nor stale, and from 5 s on it is stale.
    const milliseconds unreached = duration_cast<milliseconds>(now - lastReachedAt.value_or(startedAt));
    f.connected = lastReachedAt && unreached < unreachedLimit;
    // At exactly 5 s unreached, connected turns false and stale turns true together. A table that
    // was never read does not make the state stale by itself.
    f.stale = unreached >= unreachedLimit || (f.sinceRead && *f.sinceRead >= unreadLimit);
    return f;
}

QString freshnessText(const Freshness& f) {
    if (f.serviceStopped) return QCoreApplication::translate("Freshness", "서비스가 멈췄습니다");
    if (f.stale) {
        if (!f.connected)
            return f.sinceReached ? QCoreApplication::translate("Freshness", "읽기 멈춤 · 서비스 연결 끊김 (마지막 응답 ") +
                                        secondsText(*f.sinceReached) + QCoreApplication::translate("Freshness", " 전)")
                                  : QCoreApplication::translate("Freshness", "읽기 멈춤 · 서비스에 연결할 수 없음");
        // A state that is stale yet connected can come from freshnessAt only through the unread
        // limit, so sinceRead has a value here. A Freshness filled in elsewhere must keep that
        // rule.
        return QCoreApplication::translate("Freshness", "읽기 멈춤 · 테이블을 ") + secondsText(*f.sinceRead) +
               QCoreApplication::translate("Freshness", " 동안 읽지 못함");
    }
    if (!f.connected) return QCoreApplication::translate("Freshness", "서비스에 연결하는 중…");
    if (!f.sinceRead) return QCoreApplication::translate("Freshness", "연결됨 · 테이블을 아직 읽지 않음");
    return QCoreApplication::translate("Freshness", "연결됨 · ") + secondsText(*f.sinceRead) + QCoreApplication::translate("Freshness", " 전 읽음");
}

QString readingStatusText(const Freshness& f, const TableReading& reading) {
    // This comes before the stale test on purpose: a reached service that reports no road gets
    // this line even when its last reading is older than unreadLimit.
    if (f.connected && !f.serviceStopped && reading.noRoadWindow) {
        QString line = QCoreApplication::translate("Freshness", "이 창에서 대길표를 찾지 못했습니다");
        if (!reading.noRoadWindow->isEmpty()) line += QStringLiteral(": ") + *reading.noRoadWindow;
        return line;
    }
    QString line = freshnessText(f);
    // The origin of the road is added only to the line that reports a live reading; the other
    // lines stay as freshnessText made them.
    if (f.stale || !f.connected || !f.sinceRead) return line;
    if (reading.source == QStringLiteral("pixels")) return line + QCoreApplication::translate("Freshness", " · 화면에서 읽음");
    if (reading.source == QStringLiteral("dom")) return line + QCoreApplication::translate("Freshness", " · 페이지에서 읽음");
    return line;
}

} // namespace tivra
