#pragma once

#include "backtest/report.hpp"

#include <string>

namespace orvane::backtest {

// A chart that reads without the program: each record's hit rate as a horizontal bar with its 95 %
// interval, beside a line at the always-Banker rate, with the run it came from in the title.
std::string encodeSvg(const Report& report);

} // namespace orvane::backtest
