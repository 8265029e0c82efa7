/*
 * Sets up the sideways scroll view of a road and puts off its scrolling until the event loop runs
 * again, merging the requests made in between.
 */
#include "road_scroll.hpp"

#include <QScrollArea>
#include <QTimer>

namespace tivra {

void setUpRoadScroll(QScrollArea* area, QWidget* canvas)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setWidget(canvas);
    area->viewport()->setAutoFillBackground(false);
    canvas->setAutoFillBackground(false);
}

DeferredScroll::DeferredScroll(QObject* context, std::function<void()> scroll)
    : _context(context), _scroll(std::move(scroll))
{
}

void DeferredScroll::schedule()
{
    if (_scheduled)
        return;
    _scheduled = true;
    // The callback uses this object while the timer is tied to _context, so this object must live
    // as long as _context.
    QTimer::singleShot(0, _context, [this] {
        // Cleared before the scroll runs, so that a request made during it is queued, not lost.
        _scheduled = false;
        _scroll();
    });
}

void DeferredScroll::shown()
{
    if (_shown)
        return;
    _shown = true;
    schedule();
}

} // namespace tivra
