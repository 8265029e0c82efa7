#pragma once

#include "alerts/alert_rules.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace tivra {

class SvgDataProvider;

// Watches the road data provider and raises the alerts the player switched on. What arises together
// (a hand, the streak it completes, the pick that turns after it) is told in one notification: the
// first alert waits gatherMillis for the others, so a hand never gives more than one.
class AlertWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int gatherMillis = 1500;

    explicit AlertWatch(SvgDataProvider& provider, QObject* parent = nullptr);

    void setSwitches(const AlertSwitches& switches) { _switches = switches; }
    const AlertSwitches& switches() const { return _switches; }

    static AlertView viewOf(const SvgDataProvider& provider);

signals:
    // One notification: its first line as the summary, all of them as the body.
    void alerted(const QString& summary, const QString& body, bool sound);

private:
    void _look();
    void _flush();

    QPointer<SvgDataProvider> _provider;
    AlertSwitches _switches;
    AlertView _last;
    QList<AlertEvent> _pending;
    QTimer _gather;
};

} // namespace tivra
