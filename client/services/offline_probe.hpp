#pragma once

#include <QString>

namespace tivra {

// Whether the platform's word that the machine is offline should pause the polls of the service at
// `baseUrl`. A machine without a default route still reaches itself, so a service on a loopback
// address (localhost, 127.0.0.0/8, ::1) is never paused; only one on another host is.
bool offlineProbeApplies(const QString& baseUrl);

} // namespace tivra
