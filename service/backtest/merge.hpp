#pragma once

#include "backtest/report.hpp"
#include "base/error.hpp"

#include <filesystem>
#include <vector>

namespace orvane::backtest {

// Reads the parts of one split run, in any order, and combines them into the report the whole run
// gives, shoe details included when `details` is asked for. Fails, naming the file, on a file that
// cannot be read or is not a part; and when the parts do not make one whole run: another seed or
// number of parts, a part twice or missing, a part of the wrong size, or no details to give.
Result<Report> mergeParts(const std::vector<std::filesystem::path>& files, bool details);

} // namespace orvane::backtest
