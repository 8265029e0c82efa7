/*
 * Limits repeated log lines by folding the occurrences between two lines into the next line's
 * count.
 */
#include "base/counted_notice.hpp"

#include <utility>

namespace orvane::log {

std::int64_t countNotice(CountedNotice& notice, std::chrono::steady_clock::time_point now) {
    ++notice.count;
    // A default time point means no line was written yet, so the first occurrence passes whatever
    // the clock reads.
    if (notice.lastLine != std::chrono::steady_clock::time_point{} && now - notice.lastLine < countedNoticeEvery)
        return 0;
    notice.lastLine = now;
    // The count includes this occurrence: after a first line, four silent calls and then a due one
    // return 5.
    return std::exchange(notice.count, 0);
}

std::int64_t countNotice(LockedNotice& notice) {
    std::lock_guard lock(notice.mu);
    return countNotice(notice.notice, std::chrono::steady_clock::now());
}

} // namespace orvane::log
