/*
 * Supplies the current time in whole seconds, from the system clock unless a replacement is
 * installed. The reader and the setter share that replacement under one mutex.
 */
#include "clock.hpp"

#include <chrono>
#include <mutex>

namespace orvane::accounts {

namespace {
std::mutex clockMu;
Clock replacement; // guarded by clockMu
} // namespace

std::int64_t nowSeconds() {
    {
        std::lock_guard lock(clockMu);
        // The replacement runs with clockMu held, so it must not call nowSeconds or setClock.
        if (replacement) return replacement();
    }
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void setClock(Clock clock) {
    std::lock_guard lock(clockMu);
    replacement = std::move(clock);
}

} // namespace orvane::accounts
