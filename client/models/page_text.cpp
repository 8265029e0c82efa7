/*
 * Prepares text supplied by a page for display, by dropping unwanted characters or by escaping it
 * for a tooltip.
 */
#include "models/page_text.hpp"

#include <QTextDocument>

namespace tivra {

namespace {

bool rewritesText(char32_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x2028 || c == 0x2029;
}

} // namespace

QString pageText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Going by whole code points keeps surrogate pairs together. A dropped character leaves no
    // gap: "a\tb" becomes "ab".
    for (const char32_t c : text.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Control || rewritesText(c))
            continue;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString plainToolTip(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace tivra
