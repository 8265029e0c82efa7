#pragma once

#include "backtest/options.hpp"

namespace orvane::backtest {

// Runs (or merges) as the options say, writes the report and the chart, and returns the exit status:
// 0, or 1 after a message on standard error when a file cannot be read or written.
int runBacktest(Options options);

} // namespace orvane::backtest
