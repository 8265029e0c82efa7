#pragma once

#include <cstdint>
#include <string>

namespace orvane::backtest {

// One redraw of the progress bar: a carriage return, the bar, shoes done of the total, the rate and
// the time left once a rate is known.
std::string progressLine(std::uint64_t done, std::uint64_t total, double elapsedSeconds);

} // namespace orvane::backtest
