#include "reader/pixel_reading.hpp"

#include "base/log.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace orvane::reader {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The text that two captures must share: every mark's place and side, in dealing order.
std::string readingKey(const PixelRoad& road) {
    std::string key;
    for (const PixelMark& m : road.marks)
        key += std::to_string(m.pos.x) + "," + std::to_string(m.pos.y) +
               (m.side == roads::Side::Banker ? "B" : "P") + (m.tie ? "+" : "") + ";";
    return key;
}

Result<json> pageCall(const cdp::Context& context, std::string_view method, json params) {
    auto session = cdp::sessionOf(context);
    if (!session) return std::unexpected(session.error());
    return cdp::connectionOf(context)->call(method, std::move(params), *session, cdp::stopToken(context),
                                            frameTimeLimit);
}

RoadReading accept(PixelReader& reader) {
    const PixelRoad& road = reader.candidateRoad;
    reader.accepted.text = reader.candidate;
    reader.accepted.items = std::make_shared<const RoadItems>(pixelRoadItems(road));
    reader.accepted.transferred = true;
    reader.region = road.region;
    reader.ties.clear();
    for (const PixelMark& m : road.marks)
        if (m.tie) reader.ties.push_back(m.pos);
    return reader.accepted;
}

// The capture's road becomes the candidate; it is accepted when it agrees with the one before.
RoadReading agreeOn(PixelReader& reader, const PixelRoad& road, const PixelRegion& css) {
    RoadReading unchanged = reader.accepted;
    unchanged.transferred = false;
    const std::string key = readingKey(road);
    const bool agrees = key == reader.candidate;
    reader.candidate = key;
    reader.candidateRoad = road;
    reader.candidateRoad.region = css;
    if (!agrees || key == reader.accepted.text) return unchanged;
    return accept(reader);
}

} // namespace

Result<RoadReading> readPixelRoad(const cdp::Context& context, PixelReader& reader) {
    RoadReading unchanged = reader.accepted;
    unchanged.transferred = false;
    const auto now = Clock::now();
    auto& oldest = reader.recentCaptures[reader.nextCapture];
    if (oldest != Clock::time_point{} && now - oldest < std::chrono::seconds(1)) return unchanged;
    oldest = now;
    reader.nextCapture = (reader.nextCapture + 1) % reader.recentCaptures.size();

    // The capture's pixels per CSS pixel (the zoom and the screen's scale) comes from the viewport's width.
    auto metrics = pageCall(context, "Page.getLayoutMetrics", json::object());
    if (!metrics) return std::unexpected(metrics.error());
    const json viewport = metrics->value("cssVisualViewport", json::object());
    const double viewWidth = viewport.value("clientWidth", 0.0), viewHeight = viewport.value("clientHeight", 0.0);
    if (viewWidth <= 0 || viewHeight <= 0) return unchanged;
    // A clip is given in the window's own units, which a page zoom makes larger than CSS pixels.
    const double dipWidth = metrics->value("visualViewport", json::object()).value("clientWidth", 0.0);
    const double zoom = dipWidth > 0 ? dipWidth / viewWidth : 1.0;

    // Encoded for speed: a larger PNG, but less work for the browser to encode and for us to decode.
    json params = {{"format", "png"}, {"optimizeForSpeed", true}};
    const CssClip clip = reader.clip.value_or(CssClip{0, 0, viewWidth, viewHeight});
    if (reader.clip)
        params["clip"] = {{"x", clip.x * zoom}, {"y", clip.y * zoom}, {"width", clip.width * zoom},
                          {"height", clip.height * zoom}, {"scale", clip.scale / zoom}};
    auto shot = pageCall(context, "Page.captureScreenshot", params);
    if (!shot) return std::unexpected(shot.error());
    ++reader.work.captures;
    const std::string data = shot->value("data", std::string());
    const std::size_t hash = std::hash<std::string>{}(data);
    if (hash == reader.lastCaptureHash) {
        // The same pixels again: a second capture that agrees with the first.
        if (!reader.candidate.empty() && reader.candidate != reader.accepted.text) return accept(reader);
        return unchanged;
    }
    reader.lastCaptureHash = hash;
    ++reader.work.analyses;

    RgbImage wholeImage;
    PixelBuffers wholeBuffers;
    RgbImage& image = reader.clip ? reader.image : wholeImage;
    if (auto decoded = decodePngBase64(data, image); !decoded) return std::unexpected(decoded.error());
    const auto road = findPixelRoad(image, reader.clip ? reader.buffers : wholeBuffers);
    if (!road) {
        // The page moved or changed its layout: the whole viewport is searched again.
        reader.clip.reset();
        reader.image = {};
        reader.buffers = {};
        reader.candidate.clear();
        return unchanged;
    }
    const double scale = image.width / clip.width;
    const PixelRegion css{static_cast<int>(std::lround(clip.x + road->region.x / scale)),
                          static_cast<int>(std::lround(clip.y + road->region.y / scale)),
                          static_cast<int>(std::lround(road->region.width / scale)),
                          static_cast<int>(std::lround(road->region.height / scale))};
    // From now on only the road's region is captured, a cell's margin around it and the next two
    // columns, where a new hand goes (a new column, or a dragon tail turning right). Whatever moves
    // beside the road (a video, an animated table) stays out of the capture and out of its hash.
    const double margin = road->pitch / scale;
    const double top = std::max(0.0, css.y - margin), left = std::max(0.0, css.x - margin);
    const double right = std::min(viewWidth, css.x + css.width + 3 * margin);
    // At the scale the window is shown at (the page's zoom and the screen's), as the search saw it: a
    // capture at one pixel per CSS pixel of a zoomed or dense window would blur the marks it found.
    reader.clip = CssClip{left, top, std::max(1.0, right - left),
                          std::max(1.0, std::min(viewHeight - top, css.height + 2 * margin)), scale};

    return agreeOn(reader, *road, css);
}

bool readPixelsWhenNoRoad(const cdp::Context& context, PixelReader& reader, WindowRoad& road,
                          const std::string& windowId, std::string& lastError) {
    if (road.reading.items->size() >= enoughItems) {
        reader.emptyPasses = 0;
        return false;
    }
    if (++reader.emptyPasses < pixelsAfterEmptyPasses && reader.accepted.items->empty()) return false;
    auto seen = readPixelRoad(context, reader);
    // Once a capture has shown something new, more follow until two agree: steps a little longer each
    // time, so that they do not keep in step with a mark that blinks.
    bool sawNew = !reader.candidate.empty() && reader.candidate != reader.accepted.text;
    for (int capture = 1; capture < pixelCapturesPerPass && seen && !seen->transferred && sawNew; ++capture) {
        if (!cdp::sleepFor(context, pixelRecheckDelay + (capture - 1) * std::chrono::milliseconds(70))) break;
        seen = readPixelRoad(context, reader);
        sawNew = sawNew || (!reader.candidate.empty() && reader.candidate != reader.accepted.text);
    }
    if (!seen) {
        if (seen.error().message != lastError)
            log::printf("[CRAWLER] [%s] 화면 캡처 읽기 중 오류: %v", windowId, seen.error());
        lastError = seen.error().message;
        return false;
    }
    lastError.clear();
    if (seen->items->size() <= road.reading.items->size()) return false;
    road = WindowRoad{*seen, {}, {}};
    return true;
}

bool readFramelessPixels(const cdp::Context& context, PixelReader& reader, WindowRoad& road,
                         const std::string& windowId, std::string& lastError) {
    road = WindowRoad{};
    if (!readPixelsWhenNoRoad(context, reader, road, windowId, lastError)) return false;
    if (reader.region && reader.region->height >= roads::roadRows * minFramelessCell) return true;
    road = WindowRoad{};
    return false;
}

bool onStoredBoard(const PixelReader& reader) {
    if (!reader.storedRegion || !reader.region) return true;
    const PixelRegion& was = *reader.storedRegion;
    const PixelRegion& now = *reader.region;
    const double cell = static_cast<double>(was.height) / roads::roadRows;
    return std::abs(now.x - was.x) <= cell / 2 && std::abs(now.y - was.y) <= cell / 2 &&
           std::abs(now.height - was.height) <= was.height / 6.0;
}

std::chrono::steady_clock::duration pixelPassPeriod(const PixelReader& reader,
                                                    std::chrono::steady_clock::duration otherwise) {
    const bool reading = reader.clip && reader.emptyPasses > 0; // a road found, the documents giving none
    return reading ? std::chrono::steady_clock::duration(pixelCapturePeriod) : otherwise;
}

std::vector<road::TieMark> pixelTies(const PixelReader& reader) {
    std::vector<road::TieMark> ties;
    for (const roads::GridPos& p : reader.ties) ties.push_back({std::to_string(p.x), std::to_string(p.y), 1});
    return ties;
}

} // namespace orvane::reader
