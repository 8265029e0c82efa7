#pragma once

#include "backtest/report.hpp"
#include "base/error.hpp"

#include <string>
#include <string_view>

namespace orvane::backtest {

// The JSON form, ending in a line feed. A part also carries what merging needs to give the whole
// run's figures exactly: "part" with its place in the run, and each record's "bankerHits".
std::string encodeJson(const Report& report);

// Reads back the JSON of a part; a report that is not a part, or any member missing or of the wrong
// kind, is an error naming what is wrong.
Result<Report> decodePart(std::string_view text);

} // namespace orvane::backtest
