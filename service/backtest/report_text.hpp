#pragma once

#include "backtest/report.hpp"

#include <string>

namespace orvane::backtest {

// The report for a person at a terminal: the run's hands and shares, then one line per record.
std::string encodeTable(const Report& report);

// One row per record, each repeating the run's figures, for a spreadsheet or a data frame. Numbers in
// their shortest exact form, rates as fractions; the hands as counts.
std::string encodeCsv(const Report& report);

} // namespace orvane::backtest
