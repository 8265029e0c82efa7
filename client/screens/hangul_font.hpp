#pragma once

#include <QFont>

namespace tivra {

// `base` when its family draws Hangul; otherwise `base` with "Noto Sans CJK KR" (or, failing that,
// the first installed family with Korean glyphs) put first and the original family kept after it.
QFont hangulFont(const QFont& base);

} // namespace tivra
