#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>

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

} // namespace tivra
