#pragma once

#include "services/clock.hpp"

#include <vector>

namespace tivra::testing {

// A clock that stands still until told, and whose delays end at once (on the next turn of the
// event loop) while recording how long they would have been.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::chrono::system_clock::time_point start);

    std::chrono::system_clock::time_point now() const override { return _now; }
    void delay(QObject* context, std::chrono::milliseconds wait, std::function<void()> then) override;

    void advance(std::chrono::milliseconds by) { _now += by; }
    const std::vector<std::chrono::milliseconds>& waits() const { return _waits; }

private:
    std::chrono::system_clock::time_point _now;
    std::vector<std::chrono::milliseconds> _waits;
};

} // namespace tivra::testing
