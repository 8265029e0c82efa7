#pragma once

// A notice about something a page or a peer can make happen on every pass or every message: the first
// one is written at once, and after it at most one line a minute, carrying how many happened since the
// last line, so that the cause shows in the log without filling it.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace orvane::log {

struct CountedNotice {
    std::chrono::steady_clock::time_point lastLine{};
    std::int64_t count = 0; // since the last line
};

inline constexpr std::chrono::minutes countedNoticeEvery{1};

// Counts one occurrence at `now`: the count the line written now is to carry, or 0 when no line is due.
// The caller keeps the notice under its own lock.
std::int64_t countNotice(CountedNotice& notice, std::chrono::steady_clock::time_point now);

// A notice with a lock of its own, for one kept where any thread may count it (a function's static).
struct LockedNotice {
    std::mutex mu;
    CountedNotice notice;
};

// As above, now, under the notice's own lock.
std::int64_t countNotice(LockedNotice& notice);

} // namespace orvane::log
