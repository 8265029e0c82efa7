/*
 * Runs the tie script in a page's service world and turns its text records into tie marks, passing
 * on a script error and refusing a list that is too long.
 */
#include "reader/tie_reading.hpp"

#include <charconv>

namespace orvane::reader {

std::vector<road::TieMark> tieMarks(const std::vector<cdp::TextRecord>& records) {
    std::vector<road::TieMark> marks;
    marks.reserve(records.size());
    for (const auto& record : records) {
        const std::string count = cdp::textField(record, "count");
        int n = 0;
        auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
        // from_chars stops at the first non-digit, so without the end check "2x" would count as 2.
        // It becomes 1, as do "0" and "1000".
        if (ec != std::errc() || end != count.data() + count.size() || n < 1 || n > 999) n = 1;
        marks.push_back({cdp::textField(record, "x"), cdp::textField(record, "y"), n});
    }
    return marks;
}

Result<std::vector<road::TieMark>> readTies(const cdp::Context& context) {
    auto records = cdp::evaluateRecords(context, std::string(tieScript), cdp::World::service);
    if (!records) return std::unexpected(records.error());
    if (records->size() > maxTieMarks)
        return fail("the page shows " + std::to_string(records->size()) + " tie marks, more than the " +
                    std::to_string(maxTieMarks) + " a reading may hold");
    return tieMarks(*records);
}

} // namespace orvane::reader
