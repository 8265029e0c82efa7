/*
 * Paints a checkable button as a rounded track with a round knob, taking its state from
 * QAbstractButton and its colours from setColours().
 */
#include "theme_switch.hpp"

#include <QPainter>

namespace tivra {

ThemeSwitch::ThemeSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ThemeSwitch::setColours(const QColor& on, const QColor& off, const QColor& knob)
{
    // Equal colours cause no repaint, so callers may pass them on each refresh.
    if (on == _on && off == _off && knob == _knob)
        return;
    _on = on;
    _off = off;
    _knob = knob;
    update();
}

void ThemeSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? _on : _off);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = height() - 4.0;
    // At 36 by 20 the knob is 16 wide, with its left edge at 2 when off and at 36 - 16 - 2 = 18
    // when on.
    const double x = isChecked() ? width() - knob - 2.0 : 2.0;
    p.setBrush(_knob);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawEllipse(QRectF(x, 2.0, knob, knob));
}

} // namespace tivra
