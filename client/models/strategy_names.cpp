#include "models/strategy_names.hpp"

#include <QCoreApplication>

namespace tivra {

namespace {

// The names the service sends, listed here so that the translation carries each.
[[maybe_unused]] const char* const knownNames[] = {
    QT_TRANSLATE_NOOP("Strategy", "3차 다항 회귀"),     QT_TRANSLATE_NOOP("Strategy", "로지스틱 회귀"),
    QT_TRANSLATE_NOOP("Strategy", "푸리에 급수"),       QT_TRANSLATE_NOOP("Strategy", "마르코프 모델"),
    QT_TRANSLATE_NOOP("Strategy", "스플라인 보간"),     QT_TRANSLATE_NOOP("Strategy", "가우시안 프로세스"),
    QT_TRANSLATE_NOOP("Strategy", "최종 추천"),         QT_TRANSLATE_NOOP("Strategy", "항상 뱅커"),
};

} // namespace

QString strategyDisplayName(const QString& serviceName)
{
    const QByteArray utf8 = serviceName.toUtf8();
    return QCoreApplication::translate("Strategy", utf8.constData());
}

} // namespace tivra
