#pragma once

#include <QObject>

#include <functional>

class QScrollArea;
class QWidget;

namespace tivra {

// A road's sideways scroll view around its canvas: no frame, the bar always shown below the rows, the
// canvas at its own size and see-through.
void setUpRoadScroll(QScrollArea* area, QWidget* canvas);

// Brings a road to its newest column. The scroll waits for the event loop so that a canvas' new width
// has reached the scroll bar's range, and runs once however many changes came before it. Only the
// first showing scrolls: a window restored later keeps the position the user left.
class DeferredScroll {
public:
    DeferredScroll(QObject* context, std::function<void()> scroll);

    void schedule();
    // For the owner's showEvent.
    void shown();

private:
    QObject* _context;
    std::function<void()> _scroll;
    bool _scheduled = false;
    bool _shown = false;
};

} // namespace tivra
