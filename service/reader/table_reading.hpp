#pragma once

// What the reader learns about the table besides the road: when it last read the table, and the tie
// marks the page draws on the road's cells. Kept apart from the road so that the road's records, and
// everything keyed on them, stay as they are.

#include <chrono>
#include <cstdint>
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

// Where in the window a road read from its pixels lies, in the page's CSS pixels.
struct ReadingRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ReadingRegion&) const = default;
};

// A watched window that has given no road for noRoadAfter: its title and the sources tried on it.
struct NoRoad {
    std::string window;
    std::vector<std::string> tried;
    bool operator==(const NoRoad&) const = default;
};

inline constexpr std::chrono::seconds noRoadAfter{30};

struct TableReading {
    // The wall-clock time of the last reading that found a road; empty before the first.
    std::optional<std::chrono::system_clock::time_point> lastReadAt;
    // The same moment on this machine's steady clock: its age is sent beside the wall-clock time, so
    // that a dashboard on a machine whose clock differs still sees how old the reading is.
    std::optional<std::chrono::steady_clock::time_point> lastReadSteady;
    std::vector<TieMark> ties;
    // Whether the tie marks were ever read from the table: before that, no marks tell nothing.
    bool tiesRead = false;
    // What gave the road: "dom" (a document's cells) or "pixels" (the window's rendering); empty before
    // the first road. The region only for "pixels".
    std::string source;
    std::optional<ReadingRegion> region;
    std::optional<NoRoad> noRoad; // set while the watched window gives no road
    // The window's pixels: captures taken, and those analysed because their pixels had changed.
    std::int64_t pixelCaptures = 0;
    std::int64_t pixelAnalyses = 0;
};

struct Table;

// Records a reading of the table that found a road, with the tie marks read beside it.
void recordReading(Table& table, std::chrono::system_clock::time_point at, std::vector<TieMark> ties);
// Records a reading that found a road when the tie marks could not be read: the last ones stay.
void recordReadingTime(Table& table, std::chrono::system_clock::time_point at);

// Tie marks as the page places them, placed on the stored road: a board that shows only its newest
// columns numbers them from its first one shown, so they move by the columns it has scrolled, and the
// marks of columns scrolled out of view stay. Takes the table's road lock.
std::vector<TieMark> tiesOnRoad(Table& table, std::vector<TieMark> read);

// Records what gave the last road.
void recordReadingSource(Table& table, std::string source, std::optional<ReadingRegion> region);

// Records how many captures of the window's pixels were taken and how many were analysed.
void recordPixelWork(Table& table, std::int64_t captures, std::int64_t analyses);

// Records that the watched window has given no road for noRoadAfter, or (nothing) that it gives one.
void recordNoRoad(Table& table, std::optional<NoRoad> noRoad);

TableReading tableReading(const Table& table);
// The focused table's.
TableReading tableReading();

// The reading's JSON form: {"lastReadAt": milliseconds since 1970 or null, "readAgeMs": milliseconds
// since that reading at `now` or null, "ties": total, "tieMarks": [{"DataX", "DataY", "Count"}],
// "source": "dom" | "pixels" | null, "region": {"x", "y", "width", "height"} | null,
// "noRoad": {"window", "tried": [...]} | null, "pixelCaptures": count, "pixelAnalyses": count}.
std::string toJson(const TableReading& reading, std::chrono::steady_clock::time_point now);
std::string toJson(const TableReading& reading);

} // namespace orvane::road
