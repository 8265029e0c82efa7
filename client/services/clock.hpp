#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace tivra {

// The provider's sense of time: the wall clock for session ids and timestamps, and the delays
// between cache retries. Tests substitute their own so that nothing sleeps for real.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::now(); }
    // Calls `then` on the event loop after `wait`, unless `context` is destroyed first.
    virtual void delay(QObject* context, std::chrono::milliseconds wait, std::function<void()> then);
};

} // namespace tivra
