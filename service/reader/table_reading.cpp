/*
 * Keeps a table's latest reading up to date and turns it into JSON. The record functions each
 * overwrite their own part of one shared record under readingMu, and readers take a whole copy
 * under the same lock, so the JSON is built with no lock held. Tie marks read from a board go
 * through tiesOnRoad, which merges them with the marks last stored and returns the list without
 * storing it; recordReading then replaces the stored list whole.
 */
#include "reader/table_reading.hpp"

#include "base/json_writer.hpp"
#include "reader/tables.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>

namespace orvane::road {

void recordReading(Table& table, std::chrono::system_clock::time_point at, std::vector<TieMark> ties) {
    std::lock_guard lock(table.readingMu);
    table.reading.lastReadAt = at;
    // The steady time is kept beside the wall time so that the age reported later is not changed
    // by a clock adjustment.
    table.reading.lastReadSteady = std::chrono::steady_clock::now();
    table.reading.ties = std::move(ties);
    table.reading.tiesRead = true;
}

// Stored ties stay as they are, so a pass can refresh the age without supplying marks.
void recordReadingTime(Table& table, std::chrono::system_clock::time_point at) {
    std::lock_guard lock(table.readingMu);
    table.reading.lastReadAt = at;
    table.reading.lastReadSteady = std::chrono::steady_clock::now();
}

std::vector<TieMark> tiesOnRoad(Table& table, std::vector<TieMark> read) {
    int offset = 0, start = 0;
    {
        // Offset and start are copied under one lock so they belong together. The lock is released
        // before tableReading takes readingMu, so the two mutexes are never held at once.
        std::lock_guard lock(table.mu);
        offset = table.columnOffset;
        start = table.shownWindow.start;
    }
    auto column = [](const std::string& text) -> std::optional<int> {
        int n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The end check refuses partly numeric text: "12a" would otherwise parse as 12.
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return n;
    };
    std::vector<TieMark> placed;
    // Stored marks survive only left of the shown window; from its start on, the new read replaces
    // them. With start 5 and offset 5, stored columns 3 and 7 and read columns 0 and 2 give 3, 5,
    // 7.
    for (const TieMark& mark : tableReading(table).ties)
        if (const auto x = column(mark.DataX); x && *x < start) placed.push_back(mark);
    for (TieMark& mark : read) {
        // A column that is not a number passes through unshifted, but the next merge will not keep
        // it from the stored list.
        if (const auto x = column(mark.DataX); x && offset != 0) mark.DataX = std::to_string(*x + offset);
        placed.push_back(std::move(mark));
    }
    return placed;
}

void recordReadingSource(Table& table, std::string source, std::optional<ReadingRegion> region) {
    std::lock_guard lock(table.readingMu);
    table.reading.source = std::move(source);
    table.reading.region = region;
}

void recordPixelWork(Table& table, std::int64_t captures, std::int64_t analyses) {
    std::lock_guard lock(table.readingMu);
    table.reading.pixelCaptures = captures;
    table.reading.pixelAnalyses = analyses;
}

void recordNoRoad(Table& table, std::optional<NoRoad> noRoad) {
    std::lock_guard lock(table.readingMu);
    table.reading.noRoad = std::move(noRoad);
}

TableReading tableReading(const Table& table) {
    std::lock_guard lock(table.readingMu);
    return table.reading;
}

TableReading tableReading() { return tableReading(*focusedTable()); }

std::string toJson(const TableReading& reading) { return toJson(reading, std::chrono::steady_clock::now()); }

std::string toJson(const TableReading& reading, std::chrono::steady_clock::time_point now) {
    json::Writer w;
    w.beginObject();
    w.key("lastReadAt");
    if (reading.lastReadAt)
        w.value(static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              reading.lastReadAt->time_since_epoch())
                                              .count()));
    else
        w.null();
    w.key("readAgeMs");
    // A `now` taken before the recorded time would give a negative age, so it is held at 0.
    if (reading.lastReadSteady)
        w.value(static_cast<std::int64_t>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(now - *reading.lastReadSteady).count())));
    else
        w.null();
    std::int64_t total = 0;
    // Sums the counts, not the marks: two marks counting 2 and 1 give 3.
    for (const auto& mark : reading.ties) total += mark.Count;
    w.key("ties").value(total);
    w.key("tieMarks").beginArray();
    for (const auto& mark : reading.ties) {
        w.beginObject();
        w.key("DataX").value(mark.DataX);
        w.key("DataY").value(mark.DataY);
        w.key("Count").value(mark.Count);
        w.endObject();
    }
    w.endArray();
    w.key("source");
    if (reading.source.empty())
        w.null();
    else
        w.value(reading.source);
    w.key("region");
    if (reading.region) {
        w.beginObject().key("x").value(reading.region->x).key("y").value(reading.region->y);
        w.key("width").value(reading.region->width).key("height").value(reading.region->height).endObject();
    } else
        w.null();
    w.key("noRoad");
    if (reading.noRoad) {
        w.beginObject().key("window").value(reading.noRoad->window).key("tried").beginArray();
        for (const auto& source : reading.noRoad->tried) w.value(source);
        w.endArray().endObject();
    } else
        w.null();
    w.key("pixelCaptures").value(reading.pixelCaptures);
    w.key("pixelAnalyses").value(reading.pixelAnalyses);
    w.endObject();
    return w.take();
}

} // namespace orvane::road
