/*
 * Draws the hands of a shoe as lettered discs, six to a column, inside a card that scrolls
 * sideways. BeadPlate owns the list of outcomes, and BeadPlateCanvas paints straight from it
 * through a pointer. New hands pass through setOutcomes(), which stores them, has the canvas
 * resize itself and then schedules a scroll to the right end. Theme colours take a separate path
 * through setTheme() and leave the hands alone.
 */
#include "bead_plate.hpp"

#include "sections/big_road_grid.hpp"
#include "sections/card_frame.hpp"
#include "sections/text_style.hpp"
#include "theme_provider.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tivra {

// Paints the hands; only the columns inside the exposed area are drawn.
class BeadPlateCanvas : public QWidget {
public:
    explicit BeadPlateCanvas(QWidget* parent) : QWidget(parent) {}

    // Keeps the pointer, not a copy, so the list must outlive the painting. Call this again after
    // the list changes, because the canvas width is worked out only here.
    void setOutcomes(const QStringList* outcomes)
    {
        _outcomes = outcomes;
        // Rounds up to whole columns: 9 hands give (9 + 5) / 6 = 2. An empty list gives 0, raised
        // to 1 below so that a column of empty rings still shows.
        const auto columns = (_outcomes->size() + BeadPlate::rows - 1) / BeadPlate::rows;
        setFixedSize(static_cast<int>(std::max<qsizetype>(columns, 1)) * BeadPlate::cellExtent, BeadPlate::gridHeight);
        update();
    }

    void setDivider(const QColor& divider)
    {
        _divider = divider;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!_outcomes)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont letterFont = font();
        letterFont.setPixelSize(10);
        letterFont.setBold(true);
        p.setFont(letterFont);
        const int first = std::max(0, event->rect().left() / BeadPlate::cellExtent);
        const int last = event->rect().right() / BeadPlate::cellExtent;
        const int columns = width() / BeadPlate::cellExtent;
        const QPen emptyPen(withAlpha(_divider, 0.3), 0.5);
        // The exposed area is clamped to the canvas's own columns, so a long shoe costs no more to
        // repaint than the part in view.
        for (int column = first; column <= std::min(last, columns - 1); ++column) {
            for (int row = 0; row < BeadPlate::rows; ++row) {
                // Hands run down the columns: column 1, row 2 is hand 1 * 6 + 2 = 8, counted from
                // 0. This must agree with beadPlaceOf().
                const qsizetype index = qsizetype(column) * BeadPlate::rows + row;
                const QRectF disc(column * BeadPlate::cellExtent + 1.0, row * BeadPlate::cellExtent + 1.0,
                                  bigRoadCellSize, bigRoadCellSize);
                // Places after the newest hand get a faint ring without fill or letter, which
                // completes the last column.
                if (index >= _outcomes->size()) {
                    p.setPen(emptyPen);
                    p.setBrush(Qt::NoBrush);
                    // The inset is half the pen's width, so the stroke stays inside the disc; the
                    // filled discs below use 0.5 for their pen of 1.0 for the same reason.
                    p.drawEllipse(disc.adjusted(0.25, 0.25, -0.25, -0.25));
                    continue;
                }
                const QString& outcome = (*_outcomes)[index];
                const QColor fill = getResultColor(outcome);
                p.setPen(QPen(cellBorderColor(fill, _divider), 1.0));
                p.setBrush(fill);
                p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
                p.setPen(Qt::white);
                p.drawText(disc, Qt::AlignCenter, BeadPlate::letterOf(outcome));
            }
        }
    }

private:
    const QStringList* _outcomes = nullptr;
    QColor _divider{Qt::lightGray};
};

BeadPlate::BeadPlate(QWidget* parent)
    : QWidget(parent), _card(new CardFrame(this)), _title(new QLabel(tr("육매"))), _scroll(new QScrollArea),
      _canvas(new BeadPlateCanvas(nullptr))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
    _card->setShadow(true);
    auto* layout = new QVBoxLayout(_card);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(_title);
    setUpRoadScroll(_scroll, _canvas);
    // Eight columns of 18 make a view 144 wide. The bar's height is added to the grid's so that
    // the bar does not take room from the sixth row.
    _scroll->setFixedSize(visibleColumns * cellExtent, gridHeight + _scroll->horizontalScrollBar()->sizeHint().height());
    layout->addWidget(_scroll);
    layout->addStretch(1);
    // Hands over the still empty list, so the canvas has a size and paints rings before the first
    // hands arrive.
    _canvas->setOutcomes(&_outcomes);
}

QString BeadPlate::letterOf(const QString& outcome)
{
    if (outcome.compare(QLatin1String("Banker"), Qt::CaseInsensitive) == 0)
        return tr("뱅", "Banker's letter on the bead plate");
    if (outcome.compare(QLatin1String("Player"), Qt::CaseInsensitive) == 0)
        return tr("플", "Player's letter on the bead plate");
    if (outcome.compare(QLatin1String("Tie"), Qt::CaseInsensitive) == 0)
        return tr("타", "Tie's letter on the bead plate");
    return {};
}

void BeadPlate::setOutcomes(const QStringList& outcomes)
{
    if (outcomes == _outcomes)
        return;
    _outcomes = outcomes;
    // The pointer is the same as before, but the call is needed to resize and repaint the canvas.
    _canvas->setOutcomes(&_outcomes);
    // Comes after the resize, since _scrollToLatest() goes to the bar's maximum and that depends
    // on the canvas's width.
    _deferredScroll.schedule();
}

void BeadPlate::setTheme(const AppTheme& theme)
{
    _card->setTheme(theme);
    _canvas->setDivider(theme.divider);
    styleScrollBar(_scroll->horizontalScrollBar(), theme);
    // Worked out again after the bar is styled, because its size hint can change with the style.
    _scroll->setFixedHeight(gridHeight + _scroll->horizontalScrollBar()->sizeHint().height());
    styleLabel(_title, theme.titleMedium.color, 14, QFont::Bold);
}

void BeadPlate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _deferredScroll.shown();
}

void BeadPlate::_scrollToLatest()
{
    QScrollBar* bar = _scroll->horizontalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace tivra
