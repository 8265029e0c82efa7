/*
 * A single-shot Qt timer runs the callback in the context's thread.
 */
#include "services/clock.hpp"

#include <QTimer>

namespace tivra {

void Clock::delay(QObject* context, std::chrono::milliseconds wait, std::function<void()> then) {
    QTimer::singleShot(wait, context, std::move(then));
}

} // namespace tivra
