/*
 * Fetches the road from the page as JSON text and turns it into items in dealing order, then into
 * the store's records. The last reading's text travels with each request, and a null answer means
 * nothing changed, so the caller must pass back the reading it last kept. Size limits are checked
 * before the costly steps: bytes before parsing, cells before the records are built. Ordering is a
 * best effort: when the places do not fit a grid, the page's own order stands.
 */
#include "reader/road_reading.hpp"

#include "reader/road_script.hpp"
#include "roads/big_road.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/counted_notice.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

#include <chrono>
#include <mutex>

namespace orvane::reader {

namespace {

// The previous text goes back into the page inside the expression, so the comparison is one string
// comparison there. The expression only changes when the road does, so the engine's compilation
// cache keeps it in between.
constexpr std::string_view readingHead = "(function readRoad(previous) { const text = JSON.stringify(";
constexpr std::string_view readingTail = "); return text === previous ? null : text; })(";

// Readings refused for their size: a page could send one every pass, so they are counted.
void noteOversize(std::size_t bytes) {
    // The static notice is shared by all calls, so refusals add up across readings and a line is
    // written only when countNotice returns a positive count.
    static log::LockedNotice notice;
    if (const std::int64_t count = log::countNotice(notice); count > 0)
        log::printf("[CRAWLER] 대길표 읽기가 너무 커서 버렸습니다: %d바이트 (한도 %d바이트, 1분 동안 %d건)", bytes,
                    maxReadingBytes, count);
}

std::optional<double> number(const std::string& text) {
    double n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be a number: "14px", an empty text or one with a leading space is
    // refused, and so are "inf" and "nan", which from_chars accepts.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(n)) return std::nullopt;
    return n;
}

// Places on a grid from positions along one axis: grid numbers as they are, or, for pages that give
// their marks' pixel positions, the position over the smallest gap between them (the cell's size).
std::optional<std::vector<int>> gridPlaces(const std::vector<double>& values, double step, double origin) {
    std::vector<int> places;
    places.reserve(values.size());
    for (double v : values) {
        const double at = (v - origin) / step;
        // A mark may lie up to a fifth of a cell off its place. With origin 14 and step 28, 154
        // gives place 5, while 50 gives about 1.29 and refuses the whole axis.
        if (std::abs(at - std::round(at)) > 0.2 || std::round(at) > 100000) return std::nullopt;
        places.push_back(static_cast<int>(std::lround(at)));
    }
    return places;
}

std::optional<std::vector<std::size_t>> orderOnGrid(const std::vector<double>& xs, const std::vector<double>& ys,
                                                    const std::vector<roads::Side>& sides, bool asPixels) {
    // Grid numbers keep step 1 and origin 0, so a road that starts at column 3 still shows as
    // starting there. Pixel positions are instead measured from the smallest x and y.
    double step = 1, ox = 0, oy = 0;
    if (asPixels) {
        std::vector<double> gaps;
        // Gaps from both axes go into one list, since one step serves both; a road of a single
        // column can still take its step from the rows. Differences of 0.5 or less count as the
        // same line. Centres at 14, 42 and 70 give a step of 28.
        for (const auto* axis : {&xs, &ys}) {
            std::vector<double> sorted = *axis;
            std::ranges::sort(sorted);
            for (std::size_t i = 1; i < sorted.size(); ++i)
                if (sorted[i] - sorted[i - 1] > 0.5) gaps.push_back(sorted[i] - sorted[i - 1]);
        }
        // Marks that all share one spot give no gap and so no cell size.
        if (gaps.empty()) return std::nullopt;
        step = *std::ranges::min_element(gaps);
        ox = *std::ranges::min_element(xs);
        oy = *std::ranges::min_element(ys);
    }
    const auto columns = gridPlaces(xs, step, ox), rows = gridPlaces(ys, step, oy);
    if (!columns || !rows) return std::nullopt;
    std::vector<roads::ShownCell> shown;
    shown.reserve(xs.size());
    // The cells go in by item index, so the order that comes back can be applied to the items
    // themselves.
    for (std::size_t i = 0; i < xs.size(); ++i) shown.push_back({{(*columns)[i], (*rows)[i]}, sides[i]});
    return roads::dealingOrder(shown);
}

} // namespace

RoadItems inDealingOrder(RoadItems items) {
    std::vector<double> xs, ys;
    std::vector<roads::Side> sides;
    bool gridNumbers = true;
    for (const auto& item : items) {
        const auto x = number(cdp::textField(item, "x"));
        const auto y = number(cdp::textField(item, "y"));
        const std::string text = cdp::textField(item, "text");
        // One unreadable place or other outcome text leaves the whole list as it came; nothing has
        // been moved out of items at this point.
        if (!x || !y || (text != "P" && text != "B")) return items;
        // One fractional coordinate, or one row at or beyond roadRows, makes the whole list count
        // as pixels. Whole pixel centres such as 14 and 154 are told from grid numbers by that row
        // limit.
        gridNumbers = gridNumbers && *x == std::floor(*x) && *y == std::floor(*y) && *y < roads::roadRows;
        xs.push_back(*x);
        ys.push_back(*y);
        sides.push_back(text == "B" ? roads::Side::Banker : roads::Side::Player);
    }
    if (items.empty()) return items;
    const auto order = orderOnGrid(xs, ys, sides, !gridNumbers);
    if (!order) return items;
    RoadItems ordered;
    ordered.reserve(items.size());
    // Each item is moved out, so the order must name every index exactly once.
    for (std::size_t i : *order) ordered.push_back(std::move(items[i]));
    return ordered;
}

// Dumping the previous text as JSON makes it a quoted string literal, so quotes and backslashes
// inside it cannot end the argument early.
std::string readingExpression(const std::string& previousText) {
    // The text was parsed from the browser's reply, so it is valid UTF-8; should it ever not be,
    // the replaced characters only make the page send the road again.
    std::string previous = nlohmann::json(previousText).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string expression;
    expression.reserve(readingHead.size() + roadScript.size() + readingTail.size() + previous.size() + 1);
    expression += readingHead;
    expression += roadScript;
    expression += readingTail;
    expression += previous;
    expression += ')';
    return expression;
}

Result<RoadReading> readRoad(const cdp::Context& context, const RoadReading& previous) {
    // The same previous reading goes to the page and to decodeReading; with two different ones, a
    // null answer would bring back the wrong items.
    auto value = cdp::evaluate(context, readingExpression(previous.text));
    if (!value) return std::unexpected(value.error());
    return decodeReading(*value, previous);
}

Result<RoadReading> decodeReading(const nlohmann::json& value, const RoadReading& previous) {
    if (value.is_null()) {
        // The copy shares the previous items through their pointer, so an unchanged road costs no
        // copy of its cells.
        RoadReading same = previous;
        same.transferred = false;
        return same;
    }
    if (!value.is_string()) return fail("evaluate: expected the road as JSON text, got " + std::string(value.type_name()));
    // The size is read through a reference, before the text is copied or parsed. The previous text
    // is kept, so the next request still compares against the last accepted road.
    if (value.get_ref<const std::string&>().size() > maxReadingBytes) {
        noteOversize(value.get_ref<const std::string&>().size());
        RoadReading same = previous;
        same.transferred = false;
        return same;
    }
    RoadReading reading;
    reading.text = value.get<std::string>();
    // With exceptions turned off, bad JSON comes back as a discarded value.
    auto parsed = nlohmann::json::parse(reading.text, nullptr, false);
    if (parsed.is_discarded()) return fail("evaluate: the road text is not JSON");
    // Exactly maxRoadCells cells pass and one more is an error, unlike an oversized text, which
    // returns the previous reading as a success.
    if (parsed.is_array() && parsed.size() > maxRoadCells)
        return fail("the road of " + std::to_string(parsed.size()) + " cells exceeds the " +
                    std::to_string(maxRoadCells) + " a reading may hold; the last road is kept");
    auto records = cdp::textRecords(parsed);
    if (!records) return std::unexpected(records.error());
    // Only the items are reordered. reading.text stays as the page wrote it, or the next
    // comparison in the page would never match.
    reading.items = std::make_shared<const RoadItems>(inDealingOrder(std::move(*records)));
    reading.transferred = true;
    return reading;
}

road::Road toRoad(const RoadItems& items) {
    road::Road out;
    out.reserve(items.size());
    // A missing member becomes empty text, and each value is cut to its own limit: an x of "7" and
    // 400 more letters keeps 32 bytes. The records below are filled by position, so the order of
    // the fields matters.
    auto field = [](const cdp::TextRecord& item, const char* key, std::size_t max) {
        return text::pageText(cdp::textField(item, key), max);
    };
    for (const auto& item : items)
        out.push_back({field(item, "x", maxCoordinateBytes), field(item, "y", maxCoordinateBytes),
                       field(item, "text", maxCoordinateBytes), field(item, "name", maxNameBytes),
                       field(item, "selector", maxDetailBytes), field(item, "element", maxDetailBytes)});
    return out;
}

} // namespace orvane::reader
