/*
 * Paints a rounded card with a border, a plain or gradient fill and an optional drop shadow. The
 * setters store values and ask for a repaint, and paintEvent draws from what is stored. A fill or
 * border set by hand raises a flag that makes setTheme keep it, so it survives later theme
 * changes.
 */
#include "card_frame.hpp"

#include "theme_provider.hpp"

#include <QPainter>
#include <QPainterPath>

namespace tivra {

CardFrame::CardFrame(QWidget* parent) : QWidget(parent)
{
    // The rounded corners leave pixels unpainted, so Qt must not assume that the card covers its
    // whole area.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CardFrame::setTheme(const AppTheme& theme)
{
    const QColor fill = _customFill ? _fill : theme.card;
    const QColor border = _customBorder ? _border : theme.divider;
    if (fill == _fill && border == _border && theme.shadow == _shadowColour)
        return;
    _fill = fill;
    _border = border;
    _shadowColour = theme.shadow;
    update();
}

void CardFrame::setGradient(const QColor& top, const QColor& bottom)
{
    if (top == _gradientTop && bottom == _gradientBottom)
        return;
    _gradientTop = top;
    _gradientBottom = bottom;
    update();
}

void CardFrame::setBorder(const QColor& colour, double width)
{
    if (_customBorder && colour == _border && width == _borderWidth)
        return;
    _customBorder = true;
    _border = colour;
    _borderWidth = width;
    update();
}

void CardFrame::setFill(const QColor& colour)
{
    // The flag is tested as well: a colour equal to the theme's must still be marked as custom, or
    // the next theme would replace it.
    if (_customFill && colour == _fill)
        return;
    _customFill = true;
    _fill = colour;
    update();
}

void CardFrame::setShadow(bool on)
{
    _shadow = on;
    update();
}

void CardFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border straddles the box's edge, so half its width is kept free, plus a pixel for the
    // shadow: a width of 1 gives 1.5.
    const double inset = _borderWidth / 2.0 + (_shadow ? 1.0 : 0.0);
    QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (_shadow) {
        // A faint one-pixel drop below the card, as a raised surface casts.
        QColor faint = _shadowColour;
        faint.setAlphaF(faint.alphaF() * 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(faint);
        p.drawRoundedRect(box.translated(0, 1.5), cornerRadius, cornerRadius);
    }
    // Both ends must be set; with only one valid colour the plain fill is used.
    if (_gradientTop.isValid() && _gradientBottom.isValid()) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, _gradientTop);
        g.setColorAt(1, _gradientBottom);
        p.setBrush(g);
    } else {
        p.setBrush(_fill);
    }
    p.setPen(_borderWidth > 0 ? QPen(_border, _borderWidth) : QPen(Qt::NoPen));
    p.drawRoundedRect(box, cornerRadius, cornerRadius);
}

} // namespace tivra
