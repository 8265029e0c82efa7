/*
 * Builds the text of one progress bar redraw and leaves the printing to the caller.
 */
#include "backtest/progress.hpp"

#include <cstdio>

namespace orvane::backtest {

std::string progressLine(std::uint64_t done, std::uint64_t total, double elapsedSeconds) {
    constexpr int barWidth = 30;
    // An empty run counts as finished, which avoids 0/0.
    const double fraction = total == 0 ? 1 : static_cast<double>(done) / static_cast<double>(total);
    const int filled = static_cast<int>(fraction * barWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(barWidth - filled), '.');
    char text[160];
    int n = std::snprintf(text, sizeof text, "\r[%s] %llu/%llu shoes", bar.c_str(),
                          static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    if (done > 0 && elapsedSeconds > 0) {
        const double rate = static_cast<double>(done) / elapsedSeconds;
        // Needs done <= total, as the subtraction is unsigned. Adding 0.5 rounds: 750 shoes at 100
        // a second take 7.5 s, shown as 0:08.
        const auto left = static_cast<unsigned long long>(static_cast<double>(total - done) / rate + 0.5);
        // Starts at n, over the terminator of the first text.
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "  %.0f shoes/s  %llu:%02llu left  ", rate,
                      left / 60, left % 60);
    }
    return text;
}

} // namespace orvane::backtest
