#include "derived_road_view.hpp"

#include "sections/derived_road_marks.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace tivra {

using orvane::roads::DerivedCell;
using orvane::roads::DerivedRoad;
using orvane::roads::Mark;
using orvane::roads::roadRows;

// Paints the places in view only; the canvas is at least as wide as the view so that the empty grid
// runs on to the right edge.
class DerivedRoadCanvas : public QWidget {
public:
    DerivedRoadCanvas(DerivedRoad road, int cellExtent) : _road(road), _extent(cellExtent) {}

    void setCells(std::vector<DerivedCell> cells)
    {
        // A long run's tail lies right of columns placed after it, so the places are put in column order
        // for painting; the widest column sets the width.
        _cells = std::move(cells);
        std::ranges::stable_sort(_cells, [](const DerivedCell& a, const DerivedCell& b) {
            return a.pos.x != b.pos.x ? a.pos.x < b.pos.x : a.pos.y < b.pos.y;
        });
        _used = _cells.empty() ? 0 : _cells.back().pos.x + 1;
        _fitWidth();
        update();
    }

    void setMinimumColumns(int columns)
    {
        _minimumColumns = columns;
        _fitWidth();
    }

    void setDivider(const QColor& divider)
    {
        if (divider == _divider)
            return;
        _divider = divider;
        update();
    }

    int usedColumns() const { return _used; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int first = std::max(0, event->rect().left() / _extent);
        const int last = event->rect().right() / _extent;
        auto box = [this](int x, int y) {
            return QRectF(x * _extent + 1.0, y * _extent + 1.0, _extent - 2.0, _extent - 2.0);
        };
        // Cells come column by column, so those of a column are one contiguous stretch.
        auto it = std::lower_bound(_cells.begin(), _cells.end(), first,
                                   [](const DerivedCell& c, int x) { return c.pos.x < x; });
        for (int x = first; x <= last; ++x) {
            std::array<bool, roadRows> filled{};
            for (; it != _cells.end() && it->pos.x == x; ++it) {
                filled[static_cast<std::size_t>(it->pos.y)] = true;
                paintDerivedMark(p, box(x, it->pos.y), _road, it->mark);
            }
            for (int y = 0; y < roadRows; ++y)
                if (!filled[static_cast<std::size_t>(y)])
                    paintEmptyPlace(p, box(x, y), _divider);
        }
    }

private:
    void _fitWidth()
    {
        // One empty column after the newest keeps it off the edge.
        const int columns = std::max(_used + 1, _minimumColumns);
        setFixedSize(columns * _extent, roadRows * _extent);
    }

    DerivedRoad _road;
    int _extent;
    std::vector<DerivedCell> _cells;
    int _used = 0;
    int _minimumColumns = 1;
    QColor _divider{Qt::lightGray};
};

DerivedRoadView::DerivedRoadView(DerivedRoad road, int cellExtent, QWidget* parent)
    : QScrollArea(parent), _canvas(new DerivedRoadCanvas(road, cellExtent)), _extent(cellExtent),
      _deferredScroll(this, [this] {
          horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
          _latestValue = horizontalScrollBar()->value();
      })
{
    _canvas->setCells({});
    setUpRoadScroll(this, _canvas);
    // Narrow enough for three roads and the previews in the dashboard's right column.
    setMinimumWidth(4 * cellExtent);
}

void DerivedRoadView::setMarks(const std::vector<Mark>& marks)
{
    if (marks == _marks)
        return;
    _marks = marks;
    _canvas->setCells(orvane::roads::placeMarks(marks));
    _deferredScroll.schedule();
}

void DerivedRoadView::setDivider(const QColor& divider)
{
    _canvas->setDivider(divider);
}

int DerivedRoadView::usedColumns() const
{
    return _canvas->usedColumns();
}

void DerivedRoadView::resizeEvent(QResizeEvent* event)
{
    // A view made smaller keeps the newest marks in sight, unless the user had scrolled back.
    if (horizontalScrollBar()->value() == _latestValue)
        _deferredScroll.schedule();
    QScrollArea::resizeEvent(event);
    // Whole columns only: a canvas wider than the view by part of a column would scroll a short road's
    // first column out of sight.
    _canvas->setMinimumColumns(viewport()->width() / _extent);
}

void DerivedRoadView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    _deferredScroll.shown();
}

PreviewMarks::PreviewMarks(QWidget* parent) : QWidget(parent)
{
    setFixedSize(3 * markExtent + 2 * spacing, markExtent);
}

QRectF PreviewMarks::markBox(int index)
{
    return QRectF(index * (markExtent + spacing), 0, markExtent, markExtent);
}

void PreviewMarks::setMarks(const std::array<std::optional<Mark>, 3>& marks)
{
    if (marks == _marks)
        return;
    _marks = marks;
    update();
}

void PreviewMarks::setDivider(const QColor& divider)
{
    if (divider == _divider)
        return;
    _divider = divider;
    update();
}

void PreviewMarks::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        const QRectF box = markBox(i).adjusted(1, 1, -1, -1);
        if (_marks[i])
            paintDerivedMark(p, box, orvane::roads::derivedRoadKinds[i], *_marks[i]);
        else
            paintEmptyPlace(p, box, _divider);
    }
}

} // namespace tivra
