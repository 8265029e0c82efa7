/*
 * Shows one strategy as a card: a clickable header with its pick and records, and a strip of hit
 * and miss marks that opens below it. The card never opens itself: a click only emits
 * toggleRequested, and the owner answers through setData, which refreshes the header, rebuilds the
 * strip if the records changed and starts the height animation if the open state did. Scrolling
 * the strip to its newest end is put off to the event loop, and the scroll bar's signals keep that
 * end in view when the range changes.
 */
#include "strategy_card.hpp"

#include "models/baccarat_result.hpp"
#include "models/strategy_names.hpp"
#include "sections/big_road_grid.hpp"
#include "sections/card_frame.hpp"
#include "sections/icons.hpp"
#include "sections/indicators.hpp"
#include "sections/lifetime_text.hpp"
#include "sections/percent.hpp"
#include "sections/text_style.hpp"
#include "theme_provider.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHashFunctions>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace tivra {

namespace {

// Label slots share the row by weight rather than by their texts' lengths.
void weigh(QHBoxLayout* layout, QWidget* widget, int stretch)
{
    // Ignored drops the text's width from the layout's sums, so the stretch alone decides the
    // share; with no minimum, a long name cannot widen the card.
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    widget->setMinimumWidth(0);
    layout->addWidget(widget, stretch);
}

// What the strip shows of the records, in their stored order.
std::size_t historyFingerprint(const QList<PredictionHistory>& history)
{
    // Each record is hashed with the previous result as seed, so the order counts too. A field
    // that the marks or their tooltips come to show must be added here, or a change in it would
    // not redraw the strip.
    std::size_t seed = static_cast<std::size_t>(history.size());
    for (const auto& h : history) {
        seed = qHashMulti(seed, h.turnNumber, h.isCorrect, h.predictedOutcome, h.actualOutcome);
    }
    return seed;
}

} // namespace

StrategyCard::StrategyCard(const QString& strategy, QWidget* parent)
    : QWidget(parent), _strategy(strategy), _frame(new CardFrame(this)), _row(new QWidget), _name(new QLabel(strategyDisplayName(strategy))),
      _pickIcon(new IconWidget(IconKind::Question, 16)), _pickText(new QLabel), _percent(new QLabel),
      _lifetime(new QLabel),
      _arrow(new IconWidget(IconKind::ExpandMore, 18)), _expansion(new QWidget),
      _noHistory(new QLabel(QCoreApplication::translate("StrategyCard", "이 전략에 대한 예측 이력이 아직 없습니다."))),
      _latestCaption(new QLabel(QCoreApplication::translate("StrategyCard", "최신 예측 →"))), _stripScroll(new QScrollArea), _marks(new HistoryMarks)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_frame);
    auto* frameLayout = new QVBoxLayout(_frame);
    frameLayout->setContentsMargins(10, 4, 8, 4);
    frameLayout->setSpacing(0);

    _row->setCursor(Qt::PointingHandCursor);
    // The row is a plain widget without a clicked signal; eventFilter turns its mouse releases
    // into toggle requests.
    _row->installEventFilter(this);
    _row->setMinimumHeight(28);
    // Two lines, both part of the header that opens the card: the strategy and this shoe's record,
    // then the pick's probability with the lifetime record beside it, so that the chance is never read
    // without how the strategy has done.
    auto* lines = new QVBoxLayout(_row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    weigh(row, _name, 1);
    // Unlike the name, this label keeps its own size, so the shoe record is not squeezed by a long
    // name.
    _percent->setMinimumWidth(96);
    _percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(_percent);
    row->addWidget(_arrow);
    lines->addLayout(row);
    auto* pickRow = new QHBoxLayout;
    pickRow->setSpacing(4);
    pickRow->addWidget(_pickIcon, 0, Qt::AlignTop);
    pickRow->addWidget(_pickText, 0, Qt::AlignTop);
    pickRow->addSpacing(6);
    _lifetime->setWordWrap(true);
    pickRow->addWidget(_lifetime, 1);
    lines->addLayout(pickRow);
    // The labels let the mouse through, so a click on the text reaches the row and its event
    // filter directly.
    for (QWidget* w : std::initializer_list<QWidget*>{_name, _pickText, _percent, _lifetime})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    frameLayout->addWidget(_row);

    auto* expansion = new QVBoxLayout(_expansion);
    expansion->setContentsMargins(0, 2, 0, 4);
    expansion->setSpacing(2);
    expansion->addWidget(_noHistory);
    _latestCaption->setAlignment(Qt::AlignRight);
    expansion->addWidget(_latestCaption);
    _stripScroll->setFrameShape(QFrame::NoFrame);
    _stripScroll->setWidgetResizable(false);
    _stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _stripScroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _stripScroll->setWidget(_marks);
    // The strip lies on the card's own colour; the scroll area would paint its base under the marks.
    _stripScroll->viewport()->setAutoFillBackground(false);
    _marks->setAutoFillBackground(false);
    // The scroll bar's height is reserved even while the bar is not needed, so its appearing does
    // not cover the marks.
    _stripScroll->setFixedHeight(historyMarkPitch + _stripScroll->horizontalScrollBar()->sizeHint().height() + 2);
    expansion->addWidget(_stripScroll);
    _expansion->setMaximumHeight(0);
    _expansion->hide();
    frameLayout->addWidget(_expansion);

    _heightAnimation = new QPropertyAnimation(_expansion, "maximumHeight", this);
    _heightAnimation->setDuration(expandMillis);
    _heightAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // Runs only when an animation reaches its end, not when _animateExpansion stops it to turn
    // round, so _expanded matches the direction just completed. Hiding waits for this moment, or
    // the closing would not be seen.
    connect(_heightAnimation, &QPropertyAnimation::finished, this, [this] {
        if (_expanded)
            _expansion->setMaximumHeight(QWIDGETSIZE_MAX); // follow later changes of the strip
        else
            _expansion->hide();
    });
    _stripAnimation = new QPropertyAnimation(_stripScroll->horizontalScrollBar(), "value", this);
    _stripAnimation->setDuration(stripScrollMillis);
    _stripAnimation->setEasingCurve(QEasingCurve::OutCubic);

    // A strip showing its newest end keeps it in view when the view itself narrows or widens (a scroll
    // bar appearing beside the card list, a longer line above the strip); new marks scroll there by
    // the animation.
    QScrollBar* stripBar = _stripScroll->horizontalScrollBar();
    // Records whether the strip stands at its newest end, for the range handler below to consult
    // after the maximum has moved.
    connect(stripBar, &QScrollBar::valueChanged, this,
            [this, stripBar](int value) { _stripAtEnd = value == stripBar->maximum(); });
    // The bar reports a new range before it adjusts its value, so _stripAtEnd still tells where
    // the strip stood under the old range. If a view over 400 pixels of marks narrows from 200 to
    // 180, the maximum goes from 200 to 220; a strip standing at 200 is moved to 220, one at 90
    // stays.
    connect(stripBar, &QScrollBar::rangeChanged, this, [this, stripBar](int, int maximum) {
        // The marks' width follows their number, so an unchanged width means that the view changed
        // and not the records.
        const bool sameMarks = _marks->width() == _stripMarksWidth;
        _stripMarksWidth = _marks->width();
        if (_stripAnimation->state() == QAbstractAnimation::Running)
            _stripAnimation->setEndValue(maximum); // on its way to the end, it goes to the new end
        else if (sameMarks && _stripAtEnd)
            stripBar->setValue(maximum);
    });
}

QString StrategyCard::lifetimeText() const
{
    return _lifetime->text();
}

QString StrategyCard::pickText() const
{
    return _pickText->text();
}

QString StrategyCard::shoeRateText() const
{
    return _percent->text();
}

// Brings the whole card up to date and may be called as often as news arrives. Without a
// probability the pick is shown alone; the history may come in any order, since the strip gets a
// sorted copy.
void StrategyCard::setData(const QString& pick, std::optional<double> probability,
                           const QList<PredictionHistory>& history, bool expanded, const AppTheme& theme,
                           const LifetimeRecord* lifetime, const LifetimeRecord* alwaysBanker, bool stale)
{
    showLifetime(_lifetime, lifetime, alwaysBanker, theme);
    _pick = pick;
    // Staleness greys the pick's icon and text; the shoe record below keeps its normal colour, as
    // past results still hold.
    const QColor colour = stale ? theme.disabled : resultTextColour(pick, theme);
    styleLabel(_name, theme.bodyMedium.color, 13, QFont::DemiBold);
    _pickIcon->setIcon(outcomeIcon(pick));
    _pickIcon->setColour(colour);
    // The pick with the strategy's own probability of it: the only chance figure on the card.
    setLabelText(_pickText, probability ? pick + QLatin1Char(' ') + QString::number(fractionPercent(*probability)) +
                                              QStringLiteral("%")
                                        : pick);
    styleLabel(_pickText, colour, 13, QFont::Bold);
    // This shoe's hit rate is a record, not a chance of the pick: neutral colour, named and counted.
    const HitRate rate = hitRate(history);
    // Four hits in seven records read "이번 슈 57% · 7회". Without records a sentence stands in, since
    // 0% would look like a run of misses.
    setLabelText(_percent, rate.total == 0 ? QCoreApplication::translate("StrategyCard", "이번 슈 기록 없음")
                                           : QCoreApplication::translate("StrategyCard", "이번 슈 ") + QString::number(rate.percent()) +
                                                 QStringLiteral("% · ") + QString::number(rate.total) +
                                                 QCoreApplication::translate("StrategyCard", "회"));
    styleLabel(_percent, theme.bodyMedium.color, 12, QFont::DemiBold);
    _arrow->setColour(theme.icon);

    // Most notifications bring the same records again: sort and redraw the strip only on news.
    const std::size_t fingerprint = historyFingerprint(history);
    // The size is compared as well, so that lists of different lengths are told apart even if
    // their hashes should be equal.
    if (fingerprint != _historyFingerprint || history.size() != _sorted.size()) {
        _historyFingerprint = fingerprint;
        _sorted = sortedByTurn(history);
        // Stays set while the card is closed; the marks are then rebuilt by the first setData that
        // finds it open.
        _stripDirty = true;
    }

    // Must be worked out before _expanded is overwritten on the next line.
    const bool toggled = expanded != _expanded;
    _expanded = expanded;
    _arrow->setIcon(_expanded ? IconKind::ExpandLess : IconKind::ExpandMore);
    _applyFrame(theme);
    // The content is filled in before the animation starts, because the opening height is taken
    // from the expansion's size hint.
    if (_expanded)
        _buildExpansionContent(theme);
    if (toggled)
        _animateExpansion(_expanded);
}

void StrategyCard::_applyFrame(const AppTheme& theme)
{
    _frame->setTheme(theme);
    if (_expanded) {
        // An open card is tinted with one tenth of the primary colour: a channel of 1.0 on the
        // card and 0.5 in the primary gives 0.95. The weights add up to 1, so the result stays in
        // the range fromRgbF accepts.
        _frame->setFill(QColor::fromRgbF(
            theme.card.redF() * 0.9f + theme.primary.redF() * 0.1f, theme.card.greenF() * 0.9f + theme.primary.greenF() * 0.1f,
            theme.card.blueF() * 0.9f + theme.primary.blueF() * 0.1f));
        _frame->setBorder(theme.primary, 2.0);
    } else {
        _frame->setFill(theme.card);
        _frame->setBorder(theme.divider, 1.0);
    }
}

void StrategyCard::_buildExpansionContent(const AppTheme& theme)
{
    styleScrollBar(_stripScroll->horizontalScrollBar(), theme);
    // Measured again after the bar is styled, since the style can change the height it asks for.
    _stripScroll->setFixedHeight(historyMarkPitch + _stripScroll->horizontalScrollBar()->sizeHint().height() + 2);
    styleLabel(_noHistory, theme.disabled, 12);
    styleLabel(_latestCaption, theme.disabled, 10);
    const bool empty = _sorted.isEmpty();
    _noHistory->setVisible(empty);
    _latestCaption->setVisible(!empty);
    _stripScroll->setVisible(!empty);
    // The theme and visibility above are applied on each call, but unchanged records leave the
    // marks and the user's scroll position alone.
    if (!_stripDirty)
        return;
    _stripDirty = false;
    _marks->setRecords(_sorted);
    if (!empty)
        _scrollStripToEnd();
}

void StrategyCard::_animateExpansion(bool open)
{
    // A toggle can arrive while the last animation is still running; it is stopped before its ends
    // are replaced.
    _heightAnimation->stop();
    if (open) {
        _expansion->show();
        _heightAnimation->setStartValue(0);
        _heightAnimation->setEndValue(_expansion->sizeHint().height());
        // Opening goes to the newest marks even when the records are the same as before.
        _scrollStripToEnd();
    } else {
        // Starts from the height on screen, not from maximumHeight, which is QWIDGETSIZE_MAX once
        // a card is fully open: shrinking from there would show nothing for most of the time. A
        // card closed halfway through opening also shrinks from where it is.
        _heightAnimation->setStartValue(_expansion->height());
        _heightAnimation->setEndValue(0);
    }
    _heightAnimation->start();
}

// Runs once the strip has its width, so that its far end is known.
void StrategyCard::_scrollStripToEnd()
{
    // Opening with new records queues this twice; the second run stops the first one's animation
    // and starts again from the bar's present value. Tying the timer to the card drops the call if
    // the card is destroyed first.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = _stripScroll->horizontalScrollBar();
        _stripAnimation->stop();
        // Also covers a strip that fits its view, where the value and the maximum are both 0.
        if (bar->value() == bar->maximum())
            return;
        _stripAnimation->setStartValue(bar->value());
        _stripAnimation->setEndValue(bar->maximum());
        _stripAnimation->start();
    });
}

bool StrategyCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _row && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the row does nothing, so a press can be called off by dragging away
        // before letting go. The position is in the row's own coordinates, as the event was sent
        // to it.
        if (mouse->button() == Qt::LeftButton && _row->rect().contains(mouse->position().toPoint())) {
            // _expanded is left as it is; it changes when the owner calls setData with the new
            // state.
            emit toggleRequested(_strategy);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Each record has a square cell of historyMarkPitch a side, laid out from left to right; width,
// tooltips and painting all rely on this one measure.
HistoryMarks::HistoryMarks(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(historyMarkPitch);
    setMouseTracking(true);
}

void HistoryMarks::setRecords(const QList<PredictionHistory>& sorted)
{
    _records = sorted;
    // The scroll area does not resize the strip, so it must set its own width; an empty list still
    // gets one pixel.
    setFixedWidth(std::max<int>(1, static_cast<int>(_records.size()) * historyMarkPitch));
    update();
}

QString HistoryMarks::tooltipAt(const QPoint& at) const
{
    // Negative positions are refused before the division, which rounds towards zero and would give
    // the first mark for an x of -1.
    if (at.x() < 0 || at.y() < 0 || at.y() >= height())
        return {};
    // With a pitch of p, x from 2p to 3p - 1 belongs to index 2, the third mark.
    const auto index = at.x() / historyMarkPitch;
    if (index >= _records.size())
        return {};
    return historyMarkTooltip(_records[index]);
}

bool HistoryMarks::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = tooltipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Handled whether or not a mark was hit, so the default tooltip handling does not run as
        // well.
        return true;
    }
    return QWidget::event(event);
}

void HistoryMarks::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the cells touched by the exposed area are drawn, so a long strip costs no more than its
    // visible part. Without records last is -1 and the loop does not run.
    const int first = std::max(0, event->rect().left() / historyMarkPitch);
    const int last = std::min(static_cast<int>(_records.size()) - 1, event->rect().right() / historyMarkPitch);
    const double mid = historyMarkPitch / 2.0;
    for (int i = first; i <= last; ++i) {
        const QPointF centre(i * historyMarkPitch + mid, mid);
        // A hit is a ring and a miss a cross, so the two differ in shape as well as in colour.
        if (_records[i].isCorrect) {
            p.setPen(QPen(hitColour, 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, 5.5, 5.5);
        } else {
            QPen pen(missColour, 2.2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(centre + QPointF(-5, -5), centre + QPointF(5, 5));
            p.drawLine(centre + QPointF(-5, 5), centre + QPointF(5, -5));
        }
    }
}

} // namespace tivra
