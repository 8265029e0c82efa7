#pragma once

// The tie marks of the watched window's Big road, read by a page script of their own beside the road.

#include "reader/browser.hpp"
#include "reader/table_reading.hpp"

#include <string_view>
#include <vector>

namespace orvane::reader {

// The tie script (extract_ties.js), built in: one expression whose value is the list of tie marks.
extern const std::string_view tieScript;

// The most marks a reading may hold: one per cell of a road as long as any the reader accepts.
inline constexpr std::size_t maxTieMarks = 2000;

Result<std::vector<road::TieMark>> readTies(const cdp::Context& context);

// The marks from the script's records; a record without a whole positive count counts one tie.
std::vector<road::TieMark> tieMarks(const std::vector<cdp::TextRecord>& records);

} // namespace orvane::reader
