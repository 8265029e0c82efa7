#pragma once

#include <string_view>

namespace orvane::reader {

// The road extraction page script (extract_road.js), built in: one expression whose value is the
// list of Player and Banker cells of the table's Big road, column by column.
extern const std::string_view roadScript;

} // namespace orvane::reader
