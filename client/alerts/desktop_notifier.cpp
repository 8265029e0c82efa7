/*
 * Sends each notification as an asynchronous D-Bus call and reports its outcome by signal, shown
 * or failed. Without a connected bus, failed is emitted inside notify itself; otherwise the
 * outcome comes later through the event loop. Receivers should therefore be connected before
 * notify is called.
 */
#include "alerts/desktop_notifier.hpp"

#include "services/console.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace tivra {

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), _bus(std::move(bus)) {}

void DesktopNotifier::_missing(const QString& why)
{
    // The flag is never reset, so one notifier logs only its first failure, while failed still
    // goes out for each.
    if (!_missingLogged)
        consoleLog(QStringLiteral("[TAVEN] No desktop notification service: %1; alerts are not shown").arg(why));
    _missingLogged = true;
    emit failed(why);
}

void DesktopNotifier::notify(const QString& summary, const QString& body, bool sound)
{
    if (!_bus.isConnected())
        return _missing(QStringLiteral("no session bus"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // The sound is the desktop's own, from its sound theme; none otherwise.
    if (sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // Notify fixes the order and types of these arguments. The uint 0 replaces no earlier
    // notification, and -1 leaves the expiry to the desktop.
    call << QStringLiteral("tivra") << uint(0) << QString() << summary << body << QStringList() << hints << int(-1);
    // As a child of the notifier, the watcher goes with it if the reply is still outstanding.
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            return _missing(reply.error().message());
        emit shown(reply.value());
    });
}

} // namespace tivra
