/*
 * Shows a list of outcome words as a scrolling grid of rings, or a line of text when the list is
 * empty. New data goes from setResults through outcomesWithTies into setOutcomes, which rebuilds
 * _grid, passes it to the canvas, picks the page and asks for a deferred scroll. The canvas
 * borrows a pointer to _grid and takes its size from it, so a rebuild has to be followed by
 * setGrid. _scrollToLatest does the scrolling and records its end in _latestValue, which
 * eventFilter compares with the bar to tell whether the user has scrolled away.
 */
#include "big_road.hpp"

#include "sections/card_frame.hpp"
#include "sections/text_style.hpp"
#include "theme_provider.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tivra {

// Paints the grid; only the columns inside the exposed area are drawn, so a long shoe costs no more
// per frame than a short one.
class BigRoadCanvas : public QWidget {
public:
    explicit BigRoadCanvas(QWidget* parent) : QWidget(parent) {}

    // Keeps the pointer without copying, so the grid must outlive the canvas or be replaced first.
    // The width comes from the first row: 4 columns give a canvas of 72 by 108 pixels.
    void setGrid(const BigRoadGrid* grid)
    {
        _grid = grid;
        const auto columns = _grid->isEmpty() ? 0 : _grid->first().size();
        setFixedSize(static_cast<int>(columns) * BigRoad::cellExtent, BigRoad::gridHeight);
        // A hand added to an existing column leaves the size as it was, so the repaint has to be
        // asked for explicitly.
        update();
    }

    void setDivider(const QColor& divider)
    {
        if (divider == _divider)
            return;
        _divider = divider;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The pointer is null until the first setGrid, and the code below reads the first row.
        if (!_grid || _grid->isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int columns = static_cast<int>(_grid->first().size());
        // Pixels become columns by whole division: an exposed area from x = 40 to x = 100 covers
        // columns 2 to 5. Both ends are held inside the grid because they index the cells
        // directly.
        const int first = std::max(0, event->rect().left() / BigRoad::cellExtent);
        const int last = std::min(columns - 1, event->rect().right() / BigRoad::cellExtent);
        // The divider colour itself at 30 % opacity, whatever opacity the theme gives the divider.
        const QPen emptyPen(withAlpha(_divider, 0.3), 0.5);
        QFont countFont = font();
        // 0.35 of the cell; pixel sizes are whole numbers, so the fractional size goes through points.
        countFont.setPointSizeF(0.5 * bigRoadCellSize * 72.0 / logicalDpiY());
        countFont.setBold(true);
        p.setFont(countFont);
        for (int row = 0; row < bigRoadRows; ++row) {
            const auto& cells = (*_grid)[row];
            for (int column = first; column <= last; ++column) {
                const BigRoadCell& cell = cells[column];
                // One pixel is left free on each side of the 16-pixel circle: column 2, row 1
                // starts at (37, 19).
                const QRectF circle(column * BigRoad::cellExtent + 1.0, row * BigRoad::cellExtent + 1.0,
                                    bigRoadCellSize, bigRoadCellSize);
                if (!cell.filled()) {
                    p.setPen(emptyPen);
                    p.setBrush(Qt::NoBrush);
                    // A pen is centred on its path, so insetting by half of its 0.5 width keeps
                    // the whole line inside the circle.
                    p.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
                    continue;
                }
                // A hollow ring in the side's colour, as players know the Big road; the filled discs
                // are the bead plate's.
                p.setPen(QPen(*cell.colour, 2.5));
                p.setBrush(Qt::NoBrush);
                // Half of the 2.5-pixel pen lies outside the path; with an inset of 1.75 the
                // ring's outer edge ends 0.5 inside the circle.
                p.drawEllipse(circle.adjusted(1.75, 1.75, -1.75, -1.75));
                if (!cell.text.isEmpty()) {
                    // As the table draws it: a green slash across the hand, the count beside it
                    // when more than one tie followed.
                    QPen slash(tieColour, 2.0);
                    slash.setCapStyle(Qt::RoundCap);
                    p.setPen(slash);
                    p.drawLine(circle.bottomLeft() + QPointF(3.0, -3.0), circle.topRight() + QPointF(-3.0, 3.0));
                    // A single tie is told by the slash alone; the number appears from two ties
                    // on.
                    if (cell.text != QLatin1String("1")) {
                        p.setPen(QPen(Qt::white, 2.5));
                        QPainterPath path;
                        path.addText(circle.right() - 5.0, circle.bottom(), countFont, cell.text);
                        // The white outline goes down first and the glyphs are filled over it; the
                        // other way round the outline would eat into the digits.
                        p.strokePath(path, QPen(Qt::white, 2.0));
                        p.fillPath(path, tieBorderColour);
                    }
                }
            }
        }
    }

private:
    const BigRoadGrid* _grid = nullptr;
    QColor _divider{Qt::lightGray};
};

BigRoad::BigRoad(QWidget* parent) : BigRoad({}, parent) {}

BigRoad::BigRoad(const QList<BaccaratResult>& results, QWidget* parent)
    : QWidget(parent), _card(new CardFrame(this)), _pages(new QStackedLayout), _emptyText(new QLabel),
      _title(new QLabel(QCoreApplication::translate("BigRoad", "대길표"))), _scroll(new QScrollArea), _canvas(new BigRoadCanvas(nullptr))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
    _card->setShadow(true);

    auto* cardLayout = new QVBoxLayout(_card);
    cardLayout->setContentsMargins(8, 6, 8, 6);
    cardLayout->addLayout(_pages);

    _emptyText->setText(QCoreApplication::translate("BigRoad", "결과 데이터가 없습니다."));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setFixedHeight(emptyHeight);
    // This page has to be added first: setOutcomes selects pages by number, 0 for this text and 1
    // for the grid.
    _pages->addWidget(_emptyText);

    auto* gridPage = new QWidget;
    auto* gridLayout = new QVBoxLayout(gridPage);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(4);
    gridLayout->addWidget(_title);
    setUpRoadScroll(_scroll, _canvas);
    // The scroll bar sits below the six rows rather than over the bottom one.
    _scroll->setFixedHeight(gridHeight + _scroll->horizontalScrollBar()->sizeHint().height());
    gridLayout->addWidget(_scroll);
    // Takes up any spare height, so the title and the grid stay together at the top.
    gridLayout->addStretch(1);
    _pages->addWidget(gridPage);

    // The viewport is watched because its size, not that of this widget, decides which columns can
    // be seen.
    _scroll->viewport()->installEventFilter(this);
    // One animation is reused for every scroll, so a new target replaces the old one and two never
    // pull at the bar together.
    _scrollAnimation = new QPropertyAnimation(_scroll->horizontalScrollBar(), "value", this);
    _scrollAnimation->setDuration(scrollMillis);
    _scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);

    _grid = buildBigRoadGrid({});
    _canvas->setGrid(&_grid);
    setResults(results);
}

BigRoadGrid BigRoad::_buildBigRoadGrid() const
{
    return buildBigRoadGrid(_outcomes);
}

bool BigRoad::_areResultsEqual(const QStringList& a, const QStringList& b)
{
    return areResultsEqual(a, b);
}

void BigRoad::setResults(const QList<BaccaratResult>& results, const QList<TieMark>& ties)
{
    setOutcomes(outcomesWithTies(results, ties));
}

void BigRoad::setOutcomes(QStringList outcomes)
{
    // An empty list is let through even when the stored one is empty too, so the constructor's
    // first call still sets up the grid and the page.
    if (_areResultsEqual(outcomes, _outcomes) && !outcomes.isEmpty())
        return;
    _outcomes = std::move(outcomes);
    _grid = _buildBigRoadGrid();
    // The address is the same as before, but the call makes the canvas take the new width and
    // repaint.
    _canvas->setGrid(&_grid);
    _pages->setCurrentIndex(_outcomes.isEmpty() ? 0 : 1);
    _deferredScroll.schedule();
}

void BigRoad::setTheme(const AppTheme& theme)
{
    _card->setTheme(theme);
    _canvas->setDivider(theme.divider);
    styleScrollBar(_scroll->horizontalScrollBar(), theme);
    // Measured again after the bar is styled, since a style can change the bar's thickness and the
    // six rows must stay clear of it.
    _scroll->setFixedHeight(gridHeight + _scroll->horizontalScrollBar()->sizeHint().height());
    styleLabel(_emptyText, theme.bodyMedium.color, 14);
    styleLabel(_title, theme.titleMedium.color, 14, QFont::Bold);
}

// A scroll asked for while the widget was hidden has no effect in _scrollToLatest, so the deferred
// scroll is told when the widget appears.
void BigRoad::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _deferredScroll.shown();
}

bool BigRoad::eventFilter(QObject* watched, QEvent* event)
{
    // A window made smaller must not push the newest hands out of sight; a user who scrolled back to
    // older hands stays there.
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize && !_outcomes.isEmpty() &&
        _scroll->horizontalScrollBar()->value() == _latestValue)
        _deferredScroll.schedule();
    // The resize is only observed; the viewport still has to receive it.
    return QWidget::eventFilter(watched, event);
}

void BigRoad::_scrollToLatest()
{
    if (!_scroll->isVisible() || _outcomes.isEmpty())
        return;
    const double screenWidth = window()->width();
    const double target = scrollTargetOffset(usedColumns(_grid), screenWidth);
    QScrollBar* bar = _scroll->horizontalScrollBar();
    // The bar's range limits the target, so this must run once the range reflects the canvas's new
    // width. A target beyond the maximum ends at the right edge.
    const int end = std::clamp(static_cast<int>(target), bar->minimum(), bar->maximum());
    // Stored before the early return below, so it also holds when the bar is already in place.
    _latestValue = end;
    // Stopped before the bar is read, so the new movement starts from wherever the old one had got
    // to.
    _scrollAnimation->stop();
    if (bar->value() == end)
        return;
    _scrollAnimation->setStartValue(bar->value());
    _scrollAnimation->setEndValue(end);
    _scrollAnimation->start();
}

} // namespace tivra
