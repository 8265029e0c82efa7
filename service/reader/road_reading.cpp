#include "reader/road_reading.hpp"

#include "reader/road_script.hpp"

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

// Readings refused for their size: a page could send one every pass, so one line a minute counts them.
struct OversizeNotice {
    std::mutex mu;
    std::chrono::steady_clock::time_point lastLine{};
    std::int64_t refused = 0; // since the last line
};

void noteOversize(std::size_t bytes) {
    static OversizeNotice notice;
    std::int64_t count = 0;
    {
        std::lock_guard lock(notice.mu);
        ++notice.refused;
        const auto now = std::chrono::steady_clock::now();
        if (notice.lastLine != std::chrono::steady_clock::time_point{} && now - notice.lastLine < std::chrono::minutes(1))
            return;
        notice.lastLine = now;
        count = std::exchange(notice.refused, 0);
    }
    log::printf("[CRAWLER] 대길표 읽기가 너무 커서 버렸습니다: %d바이트 (한도 %d바이트, 1분 동안 %d건)", bytes,
                maxReadingBytes, count);
}

} // namespace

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
    auto value = cdp::evaluate(context, readingExpression(previous.text));
    if (!value) return std::unexpected(value.error());
    return decodeReading(*value, previous);
}

Result<RoadReading> decodeReading(const nlohmann::json& value, const RoadReading& previous) {
    if (value.is_null()) {
        RoadReading same = previous;
        same.transferred = false;
        return same;
    }
    if (!value.is_string()) return fail("evaluate: expected the road as JSON text, got " + std::string(value.type_name()));
    if (value.get_ref<const std::string&>().size() > maxReadingBytes) {
        noteOversize(value.get_ref<const std::string&>().size());
        RoadReading same = previous;
        same.transferred = false;
        return same;
    }
    RoadReading reading;
    reading.text = value.get<std::string>();
    auto parsed = nlohmann::json::parse(reading.text, nullptr, false);
    if (parsed.is_discarded()) return fail("evaluate: the road text is not JSON");
    if (parsed.is_array() && parsed.size() > maxRoadCells)
        return fail("the road of " + std::to_string(parsed.size()) + " cells exceeds the " +
                    std::to_string(maxRoadCells) + " a reading may hold; the last road is kept");
    auto records = cdp::textRecords(parsed);
    if (!records) return std::unexpected(records.error());
    reading.items = std::make_shared<const RoadItems>(std::move(*records));
    reading.transferred = true;
    return reading;
}

road::Road toRoad(const RoadItems& items) {
    road::Road out;
    out.reserve(items.size());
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
