#pragma once

#include <QString>

namespace tivra {

// Makes the application font one that draws Hangul: the default family when it already does,
// otherwise "Noto Sans CJK KR" or, failing that, the first installed family with Korean glyphs.
// Returns the family in use. Safe to call more than once.
QString ensureHangulFont();

} // namespace tivra
