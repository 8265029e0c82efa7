#pragma once

#include <QString>

namespace tivra {

// A record's name as the service sends it (the strategies' Korean names, "최종 추천", "항상 뱅커"), in the
// interface's language; a name this build does not know stays as sent.
QString strategyDisplayName(const QString& serviceName);

} // namespace tivra
