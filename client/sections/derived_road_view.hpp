#pragma once

#include "roads/derived_roads.hpp"
#include "sections/road_scroll.hpp"

#include <QColor>
#include <QScrollArea>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

namespace tivra {

class DerivedRoadCanvas;

// One derived road: six rows of small places that scroll sideways, filled with the road's marks and
// brought to the newest column whenever the marks change.
class DerivedRoadView : public QScrollArea {
    Q_OBJECT
public:
    DerivedRoadView(orvane::roads::DerivedRoad road, int cellExtent, QWidget* parent = nullptr);

    // Marks equal to those shown change nothing, so a position the user scrolled to stays.
    void setMarks(const std::vector<orvane::roads::Mark>& marks);
    void setDivider(const QColor& divider);

    const std::vector<orvane::roads::Mark>& marks() const { return _marks; }
    // Columns holding marks.
    int usedColumns() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    DerivedRoadCanvas* _canvas;
    int _extent;
    std::vector<orvane::roads::Mark> _marks;
    DeferredScroll _deferredScroll;
    // Where the last scroll to the newest marks ended.
    int _latestValue = -1;
};

// The three marks a hand would add, one per road in the order Big Eye Boy, Small Road, Cockroach Pig;
// a road that would add none shows an empty place.
class PreviewMarks : public QWidget {
    Q_OBJECT
public:
    static constexpr int markExtent = 14;
    static constexpr int spacing = 4;

    explicit PreviewMarks(QWidget* parent = nullptr);

    void setMarks(const std::array<std::optional<orvane::roads::Mark>, 3>& marks);
    void setDivider(const QColor& divider);
    const std::array<std::optional<orvane::roads::Mark>, 3>& marks() const { return _marks; }
    // Where the mark of the road at `index` is drawn.
    static QRectF markBox(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<std::optional<orvane::roads::Mark>, 3> _marks;
    QColor _divider{Qt::lightGray};
};

} // namespace tivra
