#include "hangul_font.hpp"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace tivra {

QString ensureHangulFont()
{
    const QFont current = QApplication::font();
    const QString family = QFontInfo(current).family();
    const auto korean = QFontDatabase::families(QFontDatabase::Korean);
    if (korean.contains(family))
        return family;

    QString chosen;
    for (const QString& preferred : {QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans KR")}) {
        if (korean.contains(preferred)) {
            chosen = preferred;
            break;
        }
    }
    if (chosen.isEmpty() && !korean.isEmpty())
        chosen = korean.first();
    if (chosen.isEmpty())
        return family; // nothing better installed; the toolkit's own fallback is all there is

    QFont font = current;
    font.setFamilies({chosen, family});
    QApplication::setFont(font);
    return chosen;
}

} // namespace tivra
