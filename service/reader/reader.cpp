#include "reader/reader.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "base/threads.hpp"
#include "reader/pixel_reading.hpp"
#include "reader/road_reading.hpp"
#include "reader/road_store.hpp"
#include "reader/road_watch.hpp"
#include "reader/window_reading.hpp"
#include "reader/table_reading.hpp"
#include "reader/tie_reading.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <thread>

namespace orvane::reader {

using namespace std::chrono_literals;

std::mutex windowsMu;
std::map<std::string, contextWithCancel> watchedWindows;
std::string latestWindowId;

namespace {

constexpr auto settleTime = 5s;
constexpr auto watchPeriod = 1s;

constexpr const char* frameIdExpression =
    "(function () { const f = document.querySelector('iframe');"
    " return f.id || f.getAttribute('name') || ('iframe_' + Math.random().toString(36).substr(2, 9)); })()";

cdp::Context firstTab; // set once before onTargetCreated is registered
std::shared_ptr<cdp::Browser> drivenBrowser; // set with firstTab

// The record beside the profile follows the window read last, so that a service started after a
// crash goes on with the same window.
void rememberWindows() {
    std::string lastWindow;
    {
        std::lock_guard lock(windowsMu);
        lastWindow = latestWindowId;
    }
    if (drivenBrowser) cdp::recordBrowser(*drivenBrowser, cdp::targetId(firstTab), lastWindow);
}

// The table windows a browser taken back already has are watched as if they had just opened: in mode
// "newest" only the one read last (or, unknown, the last listed), and no other is closed; in mode
// "all" every one, the one read last at the end so that it is the newest.
void watchExistingWindows(const cdp::BrowserRecord& record) {
    auto reply = cdp::connectionOf(firstTab)->call("Target.getTargets", nlohmann::json::object(), "",
                                                    cdp::stopToken(firstTab), 10s);
    if (!reply) {
        log::printf("[CRAWLER] 열려 있는 창을 찾지 못했습니다: %v", reply.error());
        return;
    }
    std::vector<nlohmann::json> windows;
    for (const auto& info : reply->value("targetInfos", nlohmann::json::array()))
        if (info.value("type", std::string()) == "page" && info.value("targetId", std::string()) != cdp::targetId(firstTab))
            windows.push_back(info);
    std::stable_partition(windows.begin(), windows.end(), [&](const nlohmann::json& info) {
        return info.value("targetId", std::string()) != record.lastWindow;
    });
    if (road::tablesMode() != road::TablesMode::All && windows.size() > 1) windows.erase(windows.begin(), windows.end() - 1);
    for (const auto& info : windows) onTargetCreated({"Target.targetCreated", {{"targetInfo", info}}, ""});
}
bool browserStarted = false; // guarded by windowsMu

// Ticks on a fixed grid from its start. A tick that falls while the caller is busy waits for it, so
// an overrunning pass is followed at once by the next; further missed ticks are dropped, not made up.
// A change the page reports cuts the wait short without taking the tick: the grid goes on.
class Ticker {
public:
    explicit Ticker(std::chrono::steady_clock::duration period)
        : start_(std::chrono::steady_clock::now()), period_(period) {}

    // A new period counts from now.
    void setPeriod(std::chrono::steady_clock::duration period) {
        if (period == period_) return;
        start_ = std::chrono::steady_clock::now();
        period_ = period;
        consumed_ = 0;
    }

    bool wait(std::stop_token stop, RoadWatch& watch) {
        auto due = start_ + (consumed_ + 1) * period_;
        auto now = std::chrono::steady_clock::now();
        if (due > now) {
            if (waitForChange(watch, stop, due)) return !stop.stop_requested();
            if (stop.stop_requested()) return false;
            ++consumed_;
            return true;
        }
        if (stop.stop_requested()) return false;
        consumed_ = (now - start_) / period_;
        return true;
    }

private:
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::duration period_;
    std::int64_t consumed_ = 0;
};

// A real number from a text; anything that is not wholly a number counts as 0.
double numberOrZero(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

// The tie marks drawn beside the road; nothing when they could not be read. A failure is logged once
// per distinct error, since it would otherwise repeat every second.
std::optional<std::vector<road::TieMark>> readTieMarks(const cdp::Context& ctx, const std::string& windowId,
                                                       std::string& lastTieError) {
    auto ties = readTies(ctx);
    if (!ties) {
        if (ties.error().message != lastTieError)
            log::printf("[CRAWLER] [%s] 타이 표시 탐색 중 오류: %v", windowId, ties.error());
        lastTieError = ties.error().message;
        return std::nullopt;
    }
    lastTieError.clear();
    return std::move(*ties);
}

// Marks the time of a reading that found a road, with the tie marks read beside the road of the pass
// before (`pending`, read after that road), and reads this pass's. The page may move on between the
// road and its marks, and on a board that scrolls a mark's column depends on the road: the marks are
// taken only when this pass found the road unchanged, so that they lie where the stored road says.
void noteReading(const cdp::Context& ctx, road::Table& table, const std::string& windowId, bool roadChanged,
                 std::optional<std::vector<road::TieMark>>& pending, std::string& lastTieError) {
    const auto now = std::chrono::system_clock::now();
    if (pending && !roadChanged)
        road::recordReading(table, now, road::tiesOnRoad(table, std::move(*pending)));
    else
        road::recordReadingTime(table, now);
    pending = readTieMarks(ctx, windowId, lastTieError);
}

// Names the table by the window's page when its address differs from `shownAt`, the one it was last
// named by.
void nameBySource(const cdp::Context& ctx, road::Table& table, std::uint64_t window, std::string& shownAt) {
    auto href = cdp::evaluateString(ctx, "location.href", cdp::World::service);
    if (!href || *href == shownAt) return;
    shownAt = *href;
    auto title = cdp::evaluateString(ctx, "document.title", cdp::World::service);
    road::setRoadSource(table, *href, title ? *title : std::string(), window);
}

[[noreturn]] void blockForever() {
    std::mutex m;
    std::condition_variable never;
    std::unique_lock lock(m);
    while (true) never.wait(lock);
}

} // namespace

std::optional<StartedWatch> registerWindow(const std::string& id, bool keepOpen) {
    StartedWatch started;
    {
        std::lock_guard lock(windowsMu);
        const bool all = road::tablesMode() == road::TablesMode::All;
        if (!all && !latestWindowId.empty()) {
            if (auto old = watchedWindows.find(latestWindowId); old != watchedWindows.end()) {
                log::printf("기존 창 %s의 감시 작업을 중단합니다.", latestWindowId);
                old->second.cancel();
                watchedWindows.erase(old);
            }
        }
        started.table = road::tableForNewWindow();
        if (!started.table) {
            log::printf("[CRAWLER] 테이블 %d개를 이미 읽고 있어 창 %s은 읽지 않습니다.", road::maxTables, id);
            return std::nullopt;
        }
        started.window = road::windowOf(*started.table);
        started.ctx = cdp::targetContext(firstTab, id);
        // In mode "newest" the window is closed when a newer one replaces it, also when its watch had not
        // reached it yet; a tab kept open is only let go.
        auto ctx = started.ctx;
        auto cancel = keepOpen ? std::function<void()>([ctx] { cdp::release(ctx); })
                      : all    ? std::function<void()>([ctx] { cdp::cancel(ctx); })
                               : std::function<void()>([ctx] { cdp::cancelAndClose(ctx); });
        watchedWindows[id] = contextWithCancel{started.ctx, std::move(cancel), started.table, all};
        latestWindowId = id;
    }
    rememberWindows();
    return started;
}

void unregisterWindow(const std::string& id) {
    std::lock_guard lock(windowsMu);
    if (auto it = watchedWindows.find(id); it != watchedWindows.end()) {
        it->second.cancel();
        if (it->second.endsWithWindow) road::closeTable(*it->second.table);
        watchedWindows.erase(it);
    }
    if (latestWindowId == id) latestWindowId.clear();
}

void onTargetCreated(const cdp::Event& event) {
    if (event.method != "Target.targetCreated") return;
    const auto info = event.params.value("targetInfo", nlohmann::json::object());
    if (info.value("type", std::string()) != "page") return;
    std::string url = info.value("url", std::string());
    std::string id = info.value("targetId", std::string());

    log::printf("[CRAWLER] 새로운 창 감지: %s (Target ID: %s)", url, id);
    auto started = registerWindow(id, false);
    if (!started) return;
    auto watcher = startThread([started = *started, id] { watchWindow(started.ctx, id, started.table, started.window); });
    if (watcher) {
        watcher->detach();
        return;
    }
    log::printf("창 %s을 감시할 수 없습니다: %v", id, watcher.error());
    unregisterWindow(id);
}

void onTargetDestroyed(const cdp::Event& event) {
    if (event.method != "Target.targetDestroyed") return;
    const std::string id = event.params.value("targetId", std::string());
    road::TablePtr closed;
    {
        std::lock_guard lock(windowsMu);
        auto it = watchedWindows.find(id);
        if (it == watchedWindows.end() || !it->second.endsWithWindow) return;
        log::printf("[CRAWLER] 창 %s이 닫혔습니다.", id);
        it->second.cancel();
        closed = it->second.table;
        watchedWindows.erase(it);
        if (latestWindowId == id) latestWindowId.clear();
    }
    road::closeTable(*closed);
}

void watchWindow(cdp::Context ctx, std::string windowId, road::TablePtr table, std::uint64_t tableWindow) {
    bool frameFound = false;
    bool firstResultSeen = false;
    std::string shownAt; // the window's address the table was last named by
    WindowReader window;
    RoadSource source;
    std::string lastTieError;
    std::optional<std::vector<road::TieMark>> pendingTies; // read after the last pass's road
    PixelReader pixels;
    std::string lastPixelError;
    bool fromPixels = false;
    auto lastRoadAt = std::chrono::steady_clock::now();
    bool saidNoRoad = false;
    // A window that has given no road for a while is said to have none, so that the dashboard shows
    // that rather than a wait that looks like progress.
    auto noteRoad = [&](bool found, bool triedPixels) {
        const auto now = std::chrono::steady_clock::now();
        if (found) {
            lastRoadAt = now;
            if (saidNoRoad) road::recordNoRoad(*table, std::nullopt);
            saidNoRoad = false;
            return;
        }
        if (saidNoRoad || now - lastRoadAt < road::noRoadAfter) return;
        const std::string title = cdp::evaluateString(ctx, "document.title", cdp::World::service).value_or(std::string());
        std::vector<std::string> tried{"dom"};
        if (triedPixels) tried.push_back("pixels");
        log::printf("[CRAWLER] [%s] 이 창에서 대길표를 찾지 못했습니다: %s", windowId, title);
        road::recordNoRoad(*table, road::NoRoad{title, tried});
        saidNoRoad = true;
    };
    RoadWatch watch;
    Ticker ticker(watchPeriod);
    while (ticker.wait(cdp::stopToken(ctx), watch)) {
        beginPass(watch);
        std::optional<WindowRoad> frameless; // the pass's road when the page has no frame
        if (!frameFound) {
            auto body = cdp::waitReady(ctx, "body");
            Result<bool> hasFrame =
                body ? cdp::evaluateBool(ctx, hasIframeExpression, cdp::World::service) : Result<bool>(std::unexpected(body.error()));
            if (!hasFrame) {
                log::printf("[CRAWLER] [%s] iframe 탐색 중 오류: %v", windowId, hasFrame.error());
                continue;
            }
            if (!*hasFrame) {
                // Only the pixels of a page without a frame are read, and only for noRoadAfter after it last
                // showed a road: a lobby left open is not captured for as long as it stays open.
                const bool look = std::chrono::steady_clock::now() - lastRoadAt < road::noRoadAfter;
                frameless.emplace();
                if (!look || !readFramelessPixels(ctx, pixels, *frameless, windowId, lastPixelError)) {
                    log::printf("[CRAWLER] [%s] iframe 탐색 실패", windowId);
                    noteRoad(false, look);
                    continue;
                }
            }
        }
        if (!frameFound && !frameless) {
            log::printf("[CRAWLER] [%s] iframe 탐색 성공", windowId);
            auto frameId = cdp::evaluateString(ctx, frameIdExpression, cdp::World::service);
            if (!frameId || frameId->empty()) {
                std::optional<Error> why = frameId ? std::nullopt : std::optional<Error>(frameId.error());
                log::printf("[CRAWLER] [%s] iframe 프레임 ID 가져오기 오류: %v", windowId, why);
                continue;
            }
            log::printf("창 %s의 iframe 프레임 ID: %s", windowId, *frameId);
            frameFound = true;
            // The archive names each shoe's source by the page the window shows, and the table list
            // the table by it.
            nameBySource(ctx, *table, tableWindow, shownAt);
        }

        auto road = frameless ? Result<WindowRoad>(std::move(*frameless)) : readWindowRoad(ctx, window);
        if (!road) {
            log::printf("[CRAWLER] [%s] SVG 데이터 탐색 중 오류: %v", windowId, road.error());
            noteRoad(false, false);
            continue;
        }
        const bool pixelRoad = frameless || readPixelsWhenNoRoad(ctx, pixels, *road, windowId, lastPixelError);
        ticker.setPeriod(pixelPassPeriod(pixels, watchPeriod));
        const RoadItems* items = road->reading.items.get();
        noteRoad(!items->empty(), true);
        if (!items->empty() && (road->source != source || pixelRoad != fromPixels)) {
            source = road->source;
            fromPixels = pixelRoad;
            // The top document's own reading keeps the log it always had.
            if (fromPixels)
                log::printf("[CRAWLER] [%s] 대길표를 창의 화면에서 읽습니다: %s", windowId, cdp::textField(items->front(), "element"));
            else if (!source.frameId.empty())
                log::printf("[CRAWLER] [%s] 대길표 프레임: %s", windowId, source.url);
        }
        road::recordPixelWork(*table, pixels.work.captures, pixels.work.analyses);
        if (!items->empty()) {
            std::optional<road::ReadingRegion> region;
            if (pixelRoad && pixels.region)
                region = road::ReadingRegion{pixels.region->x, pixels.region->y, pixels.region->width,
                                             pixels.region->height};
            road::recordReadingSource(*table, pixelRoad ? "pixels" : "dom", region);
        }
        if (items->empty()) {
            // Ties before the shoe's first hand: no road to place them on.
            pendingTies.reset();
            if (auto ties = readTieMarks(ctx, windowId, lastTieError); ties && !ties->empty())
                road::recordReading(*table, std::chrono::system_clock::now(), std::move(*ties));
            log::printf("[CRAWLER] [%s] SVG 데이터 없음", windowId);
            continue;
        }
        // A table reached by navigating inside the window is named by its own page, and its road
        // starts a shoe of its own by the store's rule for a road read from another table.
        nameBySource(ctx, *table, tableWindow, shownAt);
        std::size_t storedCount;
        {
            std::lock_guard lock(table->mu);
            storedCount = road::svgDataList(*table)->size();
        }
        const auto& first = items->front();
        if (items->size() > storedCount && first.contains("source"))
            log::printf("[CRAWLER] [%s] New data found! Count: %d → %d | Pipeline: %s", windowId, storedCount,
                        items->size(), first.at("source"));
        if (pixelRoad) {
            const auto stored = road::updateSvgDataFromPixels(*table, toRoad(*items), tableWindow, onStoredBoard(pixels));
            if (stored == road::PixelStore::NotThisWindow) break;
            if (stored == road::PixelStore::Stored) pixels.storedRegion = pixels.region;
            // What the table could not take (another board, read while its own could not be) is let go:
            // the whole window is searched again.
            else pixels.clip.reset();
        } else if (!road::updateSvgData(*table, toRoad(*items), tableWindow)) {
            break;
        }
        if (!pixelRoad) noteReading(ctx, *table, windowId, road->reading.transferred, pendingTies, lastTieError);
        // The pixels' marks come from the capture that gave the road.
        if (pixelRoad)
            road::recordReading(*table, std::chrono::system_clock::now(), road::tiesOnRoad(*table, pixelTies(pixels)));
        watchRoadDocument(ctx, *road, watch);

        if (!firstResultSeen) {
            log::printf("창 %s에서 좌표 클릭 준비: (x: %f, y: %f)", windowId, numberOrZero(cdp::textField(first, "svgX")),
                        numberOrZero(cdp::textField(first, "svgY")));
            firstResultSeen = true;
        }
    }
    endRoadWatch(ctx, watch);
    endWindowReader(ctx, window);
    log::printf("[CRAWLER] 창 %s의 감시 작업이 중단되었습니다.", windowId);
}

void startChromeAndScraping(std::function<void(int)> exitService) {
    std::stop_source never;
    log::printf("[CRAWLER] 크롬 실행 시도 중...");

    std::shared_ptr<cdp::Browser> browser;
    std::optional<cdp::BrowserRecord> takenBack;
    auto start = [&]() -> Result<cdp::Context> {
        // A browser a crash left running holds the player's windows: it is taken back, not replaced.
        if (auto reclaimed = cdp::reclaimBrowser(never.get_token())) {
            browser = reclaimed->browser;
            takenBack = reclaimed->record;
            return cdp::firstTabContext(browser, never.get_token(), reclaimed->record.firstTab);
        }
        auto program = cdp::findBrowser(config().browserPath);
        if (!program) return std::unexpected(program.error());
        auto launched = cdp::launchBrowser({.program = *program, .headless = false, .outlivesStarter = true},
                                          never.get_token());
        if (!launched) return std::unexpected(launched.error());
        browser = *launched;
        auto tab = cdp::firstTabContext(browser, never.get_token());
        if (!tab) return tab;
        if (auto loaded = cdp::navigate(*tab, browserStartUrl()); !loaded) return std::unexpected(loaded.error());
        cdp::sleepFor(*tab, settleTime);
        return tab;
    };
    auto started = start();
    if (!started) {
        log::printf("[CRAWLER] 크롬 실행 실패: %v", started.error());
        // A browser left over from a failed start would only show an error page; end it with us.
        if (browser) cdp::killBrowser(*browser);
        exitService(1);
        blockForever();
    }
    log::printf("[CRAWLER] 크롬이 정상적으로 실행되었습니다.");

    {
        std::lock_guard lock(windowsMu);
        drivenBrowser = browser;
        browserStarted = true;
    }
    if (auto listening = watchWindowsOf(*started); !listening) {
        log::printf("[CRAWLER] 크롬 실행 실패: %v", listening.error());
        exitService(1);
    }
    if (takenBack) watchExistingWindows(*takenBack);
    watchFirstTab(*started);
    blockForever();
}

std::string browserStartUrl() {
    if (config().startUrlChosen) return config().startUrl;
    return "http://127.0.0.1:" + std::to_string(ownStartPagePort) + ownStartPagePath;
}

bool sendBrowserTo(const std::string& url) {
    cdp::Context tab;
    {
        std::lock_guard lock(windowsMu);
        if (!browserStarted) return false;
        tab = firstTab;
    }
    auto started = startThread([tab, url] {
        if (auto loaded = cdp::navigate(tab, url); !loaded)
            log::printf("[CRAWLER] 시작 페이지를 열 수 없습니다: %v", loaded.error());
    });
    if (!started) return false;
    started->detach();
    return true;
}

Result<void> watchWindowsOf(const cdp::Context& tab) {
    {
        std::lock_guard lock(windowsMu);
        watchedWindows.clear();
        latestWindowId.clear();
        firstTab = tab;
    }
    rememberWindows();
    auto onEvent = [](const cdp::Event& event) {
        onTargetCreated(event);
        onTargetDestroyed(event);
    };
    auto listening = cdp::listen(tab, onEvent);
    if (!listening) return std::unexpected(listening.error());
    return {};
}

void endWatchesForTests() {
    std::lock_guard lock(windowsMu);
    for (auto& [id, watched] : watchedWindows)
        watched.cancel();
    watchedWindows.clear();
    latestWindowId.clear();
}

} // namespace orvane::reader
