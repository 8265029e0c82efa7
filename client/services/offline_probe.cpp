/*
 * Tells loopback hosts from others by name first, then by address.
 */
#include "services/offline_probe.hpp"

#include <QHostAddress>
#include <QUrl>

namespace tivra {

bool offlineProbeApplies(const QString& baseUrl) {
    QString host = QUrl(baseUrl).host().toLower();
    if (host.endsWith(QLatin1Char('.'))) host.chop(1);
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) return false;
    const QHostAddress address(host);
    // A name that is no address literal parses to null and counts as remote.
    return address.isNull() || !address.isLoopback();
}

} // namespace tivra
