#include "base/log.hpp"
#include "reader/pixel_reading.hpp"
#include "reader/reader.hpp"
#include "reader/window_reading.hpp"

namespace orvane::reader {

namespace {

using namespace std::chrono_literals;

constexpr auto lookPeriod = 1s;

// Looks at the first tab once a second until it shows a road, and answers the address it shows it at;
// nothing when the tab's context ended. A page's pixels are looked at only for noRoadAfter after the
// tab reached it: a lobby that never draws a road is not captured for as long as it stays open.
std::optional<std::string> waitForTable(const cdp::Context& tab, std::string declined) {
    const std::string id = cdp::targetId(tab);
    WindowReader window;
    PixelReader pixels;
    std::string lastError, shown;
    auto shownSince = std::chrono::steady_clock::now();
    std::optional<std::string> found;
    while (!found && cdp::sleepFor(tab, lookPeriod)) {
        auto href = cdp::evaluateString(tab, "location.href", cdp::World::service);
        if (!href) continue;
        if (*href != declined) declined.clear();
        if (*href == declined) continue;
        if (*href != shown) {
            shown = *href;
            shownSince = std::chrono::steady_clock::now();
            pixels = PixelReader{};
        }
        const bool looking = std::chrono::steady_clock::now() - shownSince < road::noRoadAfter;
        if (cdp::evaluateBool(tab, hasIframeExpression, cdp::World::service).value_or(false) != true) {
            WindowRoad frameless;
            if (looking && readFramelessPixels(tab, pixels, frameless, id, lastError)) found = *href;
            continue;
        }
        auto road = readWindowRoad(tab, window);
        if (!road) continue;
        if (looking) readPixelsWhenNoRoad(tab, pixels, *road, id, lastError);
        if (!road->reading.items->empty()) found = *href;
    }
    endWindowReader(tab, window);
    return found;
}

} // namespace

void watchFirstTab(cdp::Context tab) {
    const std::string id = cdp::targetId(tab);
    std::string declined;
    while (!cdp::stopToken(tab).stop_requested()) {
        // The looking and the reading each have a session of their own, let go when they end.
        auto look = cdp::targetContext(tab, id);
        auto href = waitForTable(look, declined);
        cdp::release(look);
        if (!href) return;
        log::printf("[CRAWLER] 첫 탭에서 테이블 감지: %s (Target ID: %s)", *href, id);
        auto started = registerWindow(id, true);
        if (!started) {
            declined = *href;
            continue;
        }
        watchWindow(started->ctx, id, started->table, started->window);
        declined = cdp::evaluateString(tab, "location.href", cdp::World::service).value_or(*href);
    }
}

} // namespace orvane::reader
