#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QScrollBar>

#include "theme_provider.hpp"

namespace tivra {

// Sets a label's text colour, pixel size and weight, touching the widget only when something changes
// (a rebuild every second must not restyle or relayout what stayed the same).
inline void styleLabel(QLabel* label, const QColor& colour, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = label->font();
    if (font.pixelSize() != pixelSize || font.weight() != weight) {
        font.setPixelSize(pixelSize);
        font.setWeight(weight);
        label->setFont(font);
    }
    if (label->palette().color(QPalette::WindowText) != colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::Text, colour);
        label->setPalette(palette);
    }
}

inline void setLabelText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

inline QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// `top` drawn over the opaque `base`, as one opaque colour (for styles that ignore transparency).
inline QColor solidOver(const QColor& top, const QColor& base)
{
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + base.redF() * (1 - a), top.greenF() * a + base.greenF() * (1 - a),
                            top.blueF() * a + base.blueF() * (1 - a));
}

// A thin scroll bar with a grey thumb on a faint track, drawn the same under any style and theme
// (the styles' own bars draw the thumb in the card colour, where it can hardly be told apart).
inline void styleScrollBar(QScrollBar* bar, const AppTheme& theme)
{
    const QColor thumb = solidOver(theme.disabled, theme.card);
    // No track of its own: a filled track under a grey thumb reads as a progress bar.
    const QString sheet = QStringLiteral("QScrollBar:horizontal { height: 8px; margin: 0; border: none; background: transparent; }"
                                         "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 24px; margin: 1px 0; }"
                                         "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }"
                                         "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
                              .arg(thumb.name());
    if (bar->styleSheet() != sheet)
        bar->setStyleSheet(sheet);
}

} // namespace tivra
