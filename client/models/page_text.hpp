#pragma once

#include <QString>

namespace tivra {

// A text a game page chose (a window's title, its address) as the dashboard shows it: without control
// characters, the bidirectional controls (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the
// line and paragraph separators, which would show it, or the text around it, in another order or
// shape than the page wrote. The service cleans what it lists the same way; an older one may not.
QString pageText(const QString& text);

// A page's text as a tooltip: Qt shows a tooltip as rich text when it looks like markup, so the text
// is escaped into a rich text of its own and shows exactly as written.
QString plainToolTip(const QString& text);

} // namespace tivra
