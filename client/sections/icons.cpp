/*
 * Draws the section icons as vector shapes with QPainter, so no image files are needed and one
 * shape serves any size and colour. outcomeIcon turns an outcome word into an IconKind, and
 * paintIcon draws that kind into a box the caller chooses. IconWidget keeps a kind and a colour;
 * its setters store a changed value and ask for a repaint, and paintEvent then hands both to
 * paintIcon. The shapes use fixed coordinates from 0 to 24, which paintIcon's transform maps onto
 * the box.
 */
#include "icons.hpp"

#include "models/baccarat_result.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tivra {

// Anything but an exact match with the two outcome constants falls through to the question mark,
// so a tie, an empty string or a "no recommendation" label needs no case of its own.
IconKind outcomeIcon(const QString& outcome)
{
    if (outcome == outcome::player)
        return IconKind::Person;
    if (outcome == outcome::banker)
        return IconKind::Bank;
    return IconKind::Question;
}

namespace {

// Drawing happens on a 24-unit grid scaled into the box, like the usual icon artwork.
void paintHourglass(QPainter& p, const QColor& colour, bool topFilled)
{
    QPen pen(colour, 2.0);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(6, 3), QPointF(18, 3));
    p.drawLine(QPointF(6, 21), QPointF(18, 21));
    // Two separate subpaths, left and right wall, touch at the neck (12, 12). The brush must be
    // off here, or the open walls would be filled as well.
    QPainterPath glass;
    glass.moveTo(7, 3);
    glass.lineTo(7, 7);
    glass.lineTo(12, 12);
    glass.lineTo(7, 17);
    glass.lineTo(7, 21);
    glass.moveTo(17, 3);
    glass.lineTo(17, 7);
    glass.lineTo(12, 12);
    glass.lineTo(17, 17);
    glass.lineTo(17, 21);
    p.drawPath(glass);
    // The sand triangle sits inside the upper half: at height 6.5 the walls stand at 7 and 17, the
    // sand runs from 8.5 to 15.5, and its tip stops at 10, above the neck.
    if (topFilled) {
        QPainterPath sand;
        sand.moveTo(8.5, 6.5);
        sand.lineTo(15.5, 6.5);
        sand.lineTo(12, 10);
        sand.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(sand);
    }
}

} // namespace

void paintIcon(QPainter& p, IconKind kind, const QRectF& box, const QColor& colour)
{
    // The transform, pen, brush, font and render hint all change below; save and restore give the
    // caller's painter back as it was, so several icons can be drawn in a row.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // Pen widths and the font size scale with the shapes: in a 48-pixel box the factor is 2, so a
    // 2.0 pen draws 4 pixels wide. A box that isn't square stretches the icon.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    switch (kind) {
    case IconKind::Person: {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 8), 4, 4);
        QPainterPath body;
        body.moveTo(4, 20);
        body.cubicTo(4, 15, 8, 14, 12, 14);
        body.cubicTo(16, 14, 20, 15, 20, 20);
        body.closeSubpath();
        p.drawPath(body);
        break;
    }
    case IconKind::Bank: {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        QPainterPath roof;
        roof.moveTo(12, 2);
        roof.lineTo(21, 7);
        roof.lineTo(3, 7);
        roof.closeSubpath();
        p.drawPath(roof);
        for (double x : {5.0, 10.5, 16.0})
            p.drawRect(QRectF(x, 9, 3, 8));
        p.drawRect(QRectF(3, 18.5, 18, 2.5));
        break;
    }
    case IconKind::Question: {
        p.setPen(QPen(colour, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath hook;
        hook.moveTo(9, 9.5);
        hook.cubicTo(9, 6.5, 15, 6.5, 15, 9.5);
        hook.cubicTo(15, 11.5, 12, 11.5, 12, 14);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
        break;
    }
    case IconKind::HourglassEmpty:
        paintHourglass(p, colour, false);
        break;
    case IconKind::HourglassTop:
        paintHourglass(p, colour, true);
        break;
    case IconKind::CheckCircle: {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        // The tick is white whatever the colour, so it shows up best on a disc that is not pale.
        QPen tick(Qt::white, 2.4);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        QPainterPath mark;
        mark.moveTo(7, 12.5);
        mark.lineTo(10.5, 16);
        mark.lineTo(17, 9);
        p.drawPath(mark);
        break;
    }
    case IconKind::NewBadge: {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(1, 6, 22, 12), 3, 3);
        QFont f = p.font();
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        // The text has to contrast with the badge: a fill with lightness above 140 (of 255) gets
        // black letters, a darker one white.
        p.setPen(colour.lightness() > 140 ? Qt::black : Qt::white);
        p.drawText(QRectF(1, 6, 22, 12), Qt::AlignCenter, QStringLiteral("NEW"));
        break;
    }
    case IconKind::ExpandLess:
    case IconKind::ExpandMore: {
        QPen pen(colour, 2.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath chevron;
        // Both kinds share one path. Y grows downwards, so "up" puts the middle point at 9.5 and
        // the ends at 14.5; "down" swaps the two.
        const bool up = kind == IconKind::ExpandLess;
        chevron.moveTo(7, up ? 14.5 : 9.5);
        chevron.lineTo(12, up ? 9.5 : 14.5);
        chevron.lineTo(17, up ? 14.5 : 9.5);
        p.drawPath(chevron);
        break;
    }
    }
    p.restore();
}

IconWidget::IconWidget(IconKind kind, int size, QWidget* parent) : QWidget(parent), _kind(kind)
{
    setFixedSize(size, size);
    // Mouse events pass through to the widget underneath, so an icon laid over something clickable
    // does not swallow the click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconWidget::setIcon(IconKind kind)
{
    // Callers may set the same icon on every refresh; returning early spares the repaint.
    if (kind == _kind)
        return;
    _kind = kind;
    update();
}

void IconWidget::setColour(const QColor& colour)
{
    if (colour == _colour)
        return;
    _colour = colour;
    update();
}

void IconWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintIcon(p, _kind, QRectF(rect()), _colour);
}

} // namespace tivra
