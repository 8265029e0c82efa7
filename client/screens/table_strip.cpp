/*
 * Turns a list of tables into a row of clickable chips, each painted with a title, a count of
 * hands and a small Big road. TableStrip::setTables matches the number of chips to the number of
 * tables and hands each chip its state by position. The chip works out its road cells when that
 * state changes and paints from what it stored. A click leaves the strip as tableChosen with the
 * table's id; the highlight moves only when a later setTables brings a state marked as selected.
 */
#include "screens/table_strip.hpp"

#include "models/page_text.hpp"
#include "roads/big_road.hpp"
#include "sections/big_road_grid.hpp"
#include "sections/text_style.hpp"
#include "theme_provider.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tivra {

// Lays out the whole road first and cuts it afterwards, because where a run turns depends on the
// columns before it. With "PBPBP" and 2 columns, last is 4 and first is 3, so columns 3 and 4 come
// out as 0 and 1.
QList<MiniRoadCell> miniRoadCells(const QString& letters, int columns)
{
    const auto road = orvane::roads::bigRoad(letters.toStdString());
    int last = -1;
    // The newest cell need not be the rightmost: after eight Bankers, whose tail reaches column 2,
    // a Player starts in column 1. An empty road leaves last at -1 and yields no cells.
    for (const auto& cell : road.cells)
        last = std::max(last, cell.pos.x);
    const int first = std::max(0, last - columns + 1);
    QList<MiniRoadCell> cells;
    for (const auto& cell : road.cells) {
        if (cell.pos.x < first)
            continue;
        cells.append({cell.pos.x - first, cell.pos.y, cell.side == orvane::roads::Side::Player, cell.ties});
    }
    return cells;
}

namespace {

constexpr int padding = 10;
constexpr int titlePixels = 13;
constexpr int linePixels = 12;

// Sizes are in pixels, not points, because the chip's own size is fixed in pixels.
QFont pixelFont(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

TableChip::TableChip(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(chipWidth, chipHeight);
    setCursor(Qt::PointingHandCursor);
    // Clicking a chip leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void TableChip::setState(const TableChipState& state, int index, const AppTheme& theme)
{
    // Has to be worked out before the fields are overwritten. The dark flag and the card colour
    // stand for the whole theme here; the other colours are stored but do not by themselves cause
    // a repaint.
    const bool same = state == _state && index == _index && theme.isDark == _dark && theme.card == _card;
    _state = state;
    _index = index;
    _dark = theme.isDark;
    _card = theme.card;
    _primary = theme.primary;
    _text = theme.bodyMedium.color;
    _secondary = theme.secondaryText;
    _divider = theme.divider;
    if (same)
        return;
    // Done here rather than in paintEvent, which can run many times for one state.
    _cells = miniRoadCells(state.road, miniColumns);
    QString tip = state.table.displayTitle();
    // A table whose title is its address does not show it twice.
    if (!state.table.url.isEmpty() && state.table.url != tip)
        tip += QLatin1Char('\n') + state.table.url;
    // The title comes from a page, so it must not be read as markup, which a Qt tooltip would
    // otherwise render.
    setToolTip(plainToolTip(tip));
    setAccessibleName(state.table.displayTitle());
    update();
}

QString TableChip::titleText() const
{
    return _state.table.displayTitle();
}

QString TableChip::handsText() const
{
    // Counted as the summary's "총 게임": the hands and the ties the table marked.
    return QString::number(_state.table.hands + _state.table.ties.value_or(0)) +
           QCoreApplication::translate("TableStrip", "게임");
}

// Closed is asked before stale, so a table that is both reads as closed.
QString TableChip::markText() const
{
    if (_state.table.isClosed())
        return QCoreApplication::translate("TableStrip", "닫힘");
    if (_state.table.isStale())
        return QCoreApplication::translate("TableStrip", "멈춤");
    return {};
}

void TableChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = _state.selected;
    // Drawn one pixel in, so that the selected chip's outline, two pixels wide and centred on this
    // edge, is not cut off.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor fill = selected ? solidOver(withAlpha(_primary, _dark ? 0.22 : 0.10), _card) : _card;
    p.setPen(QPen(selected ? _primary : _divider, selected ? 2.0 : 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(frame, 8, 8);

    // The road on the right, six rows of the newest columns.
    const int roadWidth = miniColumns * miniCell;
    // 220 - 10 - 12 * 7 puts the road at x = 126, which leaves the texts 126 - 20 + 2 = 108
    // pixels.
    const int roadLeft = width() - padding - roadWidth;
    const int roadTop = (height() - orvane::roads::roadRows * miniCell) / 2;
    const QPen emptyPen(withAlpha(_divider, 0.35), 0.5);
    p.setPen(emptyPen);
    p.setBrush(Qt::NoBrush);
    for (int column = 0; column < miniColumns; ++column)
        for (int row = 0; row < orvane::roads::roadRows; ++row)
            p.drawEllipse(QRectF(roadLeft + column * miniCell + 1, roadTop + row * miniCell + 1, miniCell - 2, miniCell - 2));
    for (const MiniRoadCell& cell : _cells) {
        // Six pixels across against the empty ring's five, so it covers the ring beneath.
        const QRectF circle(roadLeft + cell.column * miniCell + 0.5, roadTop + cell.row * miniCell + 0.5, miniCell - 1,
                            miniCell - 1);
        const QColor colour = cell.player ? playerColour : bankerColour;
        p.setPen(QPen(cell.player ? playerBorderColour : bankerBorderColour, 0.8));
        p.setBrush(colour);
        p.drawEllipse(circle);
        // One stroke, however many ties the cell holds.
        if (cell.ties > 0) {
            p.setPen(QPen(tieColour, 1.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(circle.bottomLeft() + QPointF(1.5, -1.5), circle.topRight() + QPointF(-1.5, 1.5));
        }
    }

    // The texts on the left: the title, the hands and the mark, and the shortcut.
    const int textWidth = roadLeft - 2 * padding + 2;
    const QFont titleFont = pixelFont(font(), titlePixels, QFont::Bold);
    p.setFont(titleFont);
    p.setPen(selected ? _primary : _text);
    const QString title = QFontMetrics(titleFont).elidedText(titleText(), Qt::ElideRight, textWidth);
    p.drawText(QRect(padding, 5, textWidth, titlePixels + 5), Qt::AlignLeft | Qt::AlignVCenter, title);

    const QFont lineFont = pixelFont(font(), linePixels, QFont::DemiBold);
    p.setFont(lineFont);
    p.setPen(_text);
    const QString hands = handsText();
    const QRect handsRect(padding, 23, textWidth, linePixels + 5);
    p.drawText(handsRect, Qt::AlignLeft | Qt::AlignVCenter, hands);
    const QString mark = markText();
    if (!mark.isEmpty()) {
        // Amber like the status line's "읽기 멈춤"; grey for a window that is gone.
        const QColor markFill = _state.table.isClosed() ? QColor(0xFF9E9E9E) : staleColour;
        const QFontMetrics metrics(lineFont);
        // The mark follows the count, so its place is measured with the font the count was drawn
        // in.
        const int left = padding + metrics.horizontalAdvance(hands) + 6;
        const QRectF pill(left, handsRect.top() + 0.5, metrics.horizontalAdvance(mark) + 10, linePixels + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(markFill);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setPen(Qt::black);
        p.drawText(pill, Qt::AlignCenter, mark);
    }
    if (_index < 9) {
        p.setFont(pixelFont(font(), 11, QFont::Normal));
        p.setPen(_secondary);
        p.drawText(QRect(padding, 38, textWidth, 13), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Ctrl+%1").arg(_index + 1));
    }
}

TableStrip::TableStrip(QWidget* parent)
    : QWidget(parent), _scroll(new QScrollArea), _row(new QWidget), _rowLayout(new QHBoxLayout(_row))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scroll);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(8);
    // The stretch stays last, since chips are inserted before it, and keeps them to the left when
    // there is room to spare.
    _rowLayout->addStretch(1);
    _scroll->setWidget(_row);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->viewport()->setAutoFillBackground(false);
    _row->setAutoFillBackground(false);
    // Room for the chips and a thin scroll bar under them.
    setFixedHeight(TableChip::chipHeight + 9);
}

void TableStrip::setTables(const QList<TableChipState>& tables, const AppTheme& theme)
{
    styleScrollBar(_scroll->horizontalScrollBar(), theme);
    // Chips are reused by position, so an update with as many tables as before creates and deletes
    // none.
    while (_chips.size() > tables.size())
        delete _chips.takeLast();
    while (_chips.size() < tables.size()) {
        auto* chip = new TableChip;
        _rowLayout->insertWidget(static_cast<int>(_chips.size()), chip);
        // The id is read at the time of the click, because a reused chip may hold another table by
        // then.
        connect(chip, &QAbstractButton::clicked, this, [this, chip] { emit tableChosen(chip->state().table.id); });
        _chips.append(chip);
    }
    for (qsizetype i = 0; i < tables.size(); ++i)
        _chips[i]->setState(tables[i], static_cast<int>(i), theme);
}

} // namespace tivra
