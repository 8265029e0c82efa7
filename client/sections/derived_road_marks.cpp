/*
 * Draws single places of the derived roads into a box the caller supplies, either a coloured mark
 * or an empty circle. Both painters save and restore the QPainter, so pen and brush do not leak
 * into the next place.
 */
#include "derived_road_marks.hpp"

#include "sections/big_road_grid.hpp"
#include "sections/text_style.hpp"

#include <QPainter>

#include <algorithm>

namespace tivra {

using orvane::roads::DerivedRoad;
using orvane::roads::Mark;

QColor derivedMarkColour(Mark mark)
{
    return mark == Mark::Red ? bankerColour : playerColour;
}

void paintDerivedMark(QPainter& painter, const QRectF& box, DerivedRoad road, Mark mark)
{
    const QColor colour = derivedMarkColour(mark);
    // Line widths grow with the mark so that the preview's larger marks keep the grid's proportions.
    const double size = std::min(box.width(), box.height());
    // An 8-pixel box gives a line of 1.36 and a 12-pixel box 2.04; the floor of 1.2 takes over
    // below about 7 pixels.
    const double line = std::max(1.2, size * 0.17);
    painter.save();
    switch (road) {
    case DerivedRoad::BigEyeBoy: {
        // The pen straddles its path, so half the line width is added to keep the ring's outer
        // edge inside the box.
        const double inset = line / 2 + size * 0.06;
        painter.setPen(QPen(colour, line));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
        break;
    }
    case DerivedRoad::SmallRoad: {
        const double inset = size * 0.08;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
        break;
    }
    case DerivedRoad::CockroachPig: {
        const double inset = size * 0.15;
        painter.setPen(QPen(colour, line * 1.1, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(box.left() + inset, box.bottom() - inset),
                         QPointF(box.right() - inset, box.top() + inset));
        break;
    }
    }
    painter.restore();
}

void paintEmptyPlace(QPainter& painter, const QRectF& box, const QColor& divider)
{
    painter.save();
    // Half of this 0.5 pen lies outside the path, which the 0.25 inset below makes up for.
    painter.setPen(QPen(withAlpha(divider, 0.3), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.adjusted(0.25, 0.25, -0.25, -0.25));
    painter.restore();
}

} // namespace tivra
