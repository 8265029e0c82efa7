#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tivra {

// Shows a notification through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), with the sound the desktop plays for a new message when asked. A bus or a service
// that is not there is logged once, "[TAVEN] No desktop notification service: <why>; alerts are not
// shown", and nothing else happens.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void notify(const QString& summary, const QString& body, bool sound);

signals:
    // The service took the notification (its id), or did not.
    void shown(uint id);
    void failed(const QString& why);

private:
    void _missing(const QString& why);

    QDBusConnection _bus;
    bool _missingLogged = false;
};

} // namespace tivra
