#pragma once

// What the reader learns about the table besides the road: when it last read the table, and the tie
// marks the page draws on the road's cells. Kept apart from the road so that the road's records, and
// everything keyed on them, stay as they are.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane::road {

// A tie mark on one Big road cell: the cell's position as the page gives it and the number of ties.
struct TieMark {
    std::string DataX;
    std::string DataY;
    int Count = 1;

    bool operator==(const TieMark&) const = default;
};

struct TableReading {
    // The wall-clock time of the last reading that found a road; empty before the first.
    std::optional<std::chrono::system_clock::time_point> lastReadAt;
    // The same moment on this machine's steady clock: its age is sent beside the wall-clock time, so
    // that a dashboard on a machine whose clock differs still sees how old the reading is.
    std::optional<std::chrono::steady_clock::time_point> lastReadSteady;
    std::vector<TieMark> ties;
};

struct Table;

// Records a reading of the table that found a road, with the tie marks read beside it.
void recordReading(Table& table, std::chrono::system_clock::time_point at, std::vector<TieMark> ties);
// Records a reading that found a road when the tie marks could not be read: the last ones stay.
void recordReadingTime(Table& table, std::chrono::system_clock::time_point at);

TableReading tableReading(Table& table);
// The focused table's.
TableReading tableReading();

// The reading's JSON form: {"lastReadAt": milliseconds since 1970 or null, "readAgeMs": milliseconds
// since that reading at `now` or null, "ties": total, "tieMarks": [{"DataX", "DataY", "Count"}]}.
std::string toJson(const TableReading& reading, std::chrono::steady_clock::time_point now);
std::string toJson(const TableReading& reading);

} // namespace orvane::road
