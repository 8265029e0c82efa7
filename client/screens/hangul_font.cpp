/*
 * Keeps the caller's font when it already resolves to a family with Korean support, and otherwise
 * returns a copy led by an installed family that has it.
 */
#include "hangul_font.hpp"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace tivra {

QFont hangulFont(const QFont& base)
{
    // QFontInfo names the family the system really matched, which can differ from the one `base`
    // asks for.
    const QString family = QFontInfo(base).family();
    const QStringList korean = QFontDatabase::families(QFontDatabase::Korean);
    if (korean.contains(family))
        return base;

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
        return base; // nothing better installed; the toolkit's own fallback is all there is

    QFont font = base;
    font.setFamilies({chosen, family});
    return font;
}

} // namespace tivra
