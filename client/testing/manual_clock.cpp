/*
 * A delay moves the clock on by the whole wait at once and queues its callback, which is dropped
 * if `context` dies first.
 */
#include "testing/manual_clock.hpp"

#include <QTimer>

namespace tivra::testing {

ManualClock::ManualClock(std::chrono::system_clock::time_point start) : _now(start) {}

void ManualClock::delay(QObject* context, std::chrono::milliseconds wait, std::function<void()> then) {
    _waits.push_back(wait);
    _now += wait;
    QTimer::singleShot(0, context, std::move(then));
}

} // namespace tivra::testing
