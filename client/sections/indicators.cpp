/*
 * Two small custom-painted indicators: a bar filled to a fraction and a turning arc. Setters store
 * a changed value and call update(), and the painting happens later in paintEvent. The spinner's
 * animation is its clock as well as its state, since paintEvent reads the angle straight from it.
 */
#include "indicators.hpp"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace tivra {

FillBar::FillBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(4);
}

void FillBar::setFraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == _fraction)
        return;
    _fraction = fraction;
    update();
}

void FillBar::setColours(const QColor& fill, const QColor& track)
{
    if (fill == _fill && track == _track)
        return;
    _fill = fill;
    _track = track;
    update();
}

void FillBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF box(rect());
    // Half the height makes the ends full semicircles: 2 pixels at the fixed height of 4.
    const double radius = box.height() / 2.0;
    p.setBrush(_track);
    p.drawRoundedRect(box, radius, radius);
    if (_fraction > 0) {
        p.setBrush(_fill);
        p.drawRoundedRect(QRectF(box.left(), box.top(), box.width() * _fraction, box.height()), radius, radius);
    }
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), _turn(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    _turn->setStartValue(0.0);
    _turn->setEndValue(360.0);
    _turn->setDuration(1200);
    // A loop count of -1 repeats until stop(), one full turn every 1200 ms.
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::setColour(const QColor& colour)
{
    if (colour == _colour)
        return;
    _colour = colour;
    update();
}

void Spinner::showEvent(QShowEvent*)
{
    // Tying the animation to show and hide means a hidden spinner causes no timer ticks or
    // repaints.
    _turn->start();
}

void Spinner::hideEvent(QHideEvent*)
{
    _turn->stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_colour, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The 2-pixel pen reaches 1 pixel beyond the arc's line, so the inset keeps the stroke from
    // being cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The angle is negated to turn clockwise: at 90 degrees the arc starts at -1440 sixteenths.
    // Its span stays 270 degrees, leaving a quarter open.
    const double start = _turn->currentValue().toDouble();
    // Qt measures arcs in sixteenths of a degree, counter-clockwise.
    p.drawArc(box, static_cast<int>(-start * 16), 270 * 16);
}

} // namespace tivra
