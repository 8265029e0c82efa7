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

// A thin scroll bar drawn the same under any style: a rounded thumb in the theme's accent and no track
// (a grey thumb, or any thumb on a filled track, reads as a progress bar), no arrows, and no thumb at
// all while there is nothing to scroll (a full-length thumb is a bar at 100 %).
inline void styleScrollBar(QScrollBar* bar, const AppTheme& theme)
{
    const QColor thumb = solidOver(withAlpha(theme.primary, 0.45), theme.card);
    const QColor hover = solidOver(withAlpha(theme.primary, 0.8), theme.card);
    const QString sheet =
        QStringLiteral("QScrollBar:horizontal { height: 8px; margin: 0; border: none; background: transparent; }"
                       "QScrollBar:vertical { width: 8px; margin: 0; border: none; background: transparent; }"
                       "QScrollBar::handle { background: %1; border-radius: 3px; }"
                       "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
                       "QScrollBar::handle:horizontal { min-width: 24px; margin: 1px 0; }"
                       "QScrollBar::handle:vertical { min-height: 24px; margin: 0 1px; }"
                       "QScrollBar::handle:disabled { background: transparent; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(thumb.name(), hover.name());
    if (bar->styleSheet() != sheet)
        bar->setStyleSheet(sheet);
    if (!bar->property("tivraRangeWatched").toBool()) {
        bar->setProperty("tivraRangeWatched", true);
        QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                         [bar](int minimum, int maximum) { bar->setEnabled(maximum > minimum); });
        bar->setEnabled(bar->maximum() > bar->minimum());
    }
}

} // namespace tivra
