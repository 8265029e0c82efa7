#pragma once

#include "roads/derived_roads.hpp"

#include <QColor>
#include <QRectF>

class QPainter;

namespace tivra {

// Red and blue as the Big road paints Banker and Player.
QColor derivedMarkColour(orvane::roads::Mark mark);

// One entry of a derived road in its usual form, centred in `box`: Big Eye Boy a hollow circle, Small
// Road a filled dot, Cockroach Pig a slash rising to the right.
void paintDerivedMark(QPainter& painter, const QRectF& box, orvane::roads::DerivedRoad road,
                      orvane::roads::Mark mark);

// An empty place: a thin circle in the divider colour at 30 % opacity, as on the Big road.
void paintEmptyPlace(QPainter& painter, const QRectF& box, const QColor& divider);

} // namespace tivra
