// Taking back a browser that a killed service left running. A service killed outright (a crash)
// leaves its browser open, so that the player keeps the game window; the next service finds it
// through the record kept in its profile folder, and takes it back only once it has proved to be
// that very browser.
#include "reader/browser.hpp"
#include "reader/browser_registry.hpp"

#include "base/log.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace orvane::cdp {

namespace {

// Far more than six lines need; it bounds what is read from a file that merely bears the record's
// name.
constexpr std::size_t recordLimit = 16 * 1024;

// The whole text must be one positive number that fits the type. As an unsigned short "9222"
// passes, while "70000", "12x", "0" and the empty text give nothing.
template <typename Number> std::optional<Number> wholeNumber(std::string_view text) {
    Number value{};
    auto [last, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (err != std::errc() || last != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

std::filesystem::path recordPath(const std::filesystem::path& profileDir) { return profileDir / browserRecordName; }

// A record that cannot be read gives nothing without a word, while one that is there but malformed
// is logged as well.
std::optional<BrowserRecord> readRecord(const std::filesystem::path& profileDir) {
    auto text = platform::readSmallRegularFile(recordPath(profileDir), recordLimit);
    if (!text) return std::nullopt;
    auto record = parseRecord(*text);
    if (!record) {
        log::printf("[CRAWLER] 브라우저 기록을 읽을 수 없습니다: %s: %v", recordPath(profileDir).string(), record.error());
        return std::nullopt;
    }
    return *record;
}

// The browser was started with this profile folder; a process that runs the recorded program as this
// user with this very folder on its command line is that browser, whatever else has come and gone.
bool provesRecorded(const BrowserRecord& record, const std::filesystem::path& profileDir) {
    // The argument must match, letter for letter, the switch launchSwitches builds; a change to
    // one needs the same change in the other.
    return platform::runsProgramWithArgument(record.pid, record.program, "--user-data-dir=" + profileDir.string());
}

// Picks the process by its id alone, so call it only for a record that provesRecorded has
// accepted.
void endLeftBrowser(const BrowserRecord& record, const std::filesystem::path& profileDir) {
    log::printf("[CRAWLER] 이전 브라우저를 종료합니다 (PID: %d): %s", record.pid, profileDir.string());
    Browser left;
    left.pid = record.pid;
    left.profileDir = profileDir;
    // killBrowser reads this flag for any positive pid, so it must not be null.
    left.exited = std::make_shared<std::atomic<bool>>(false);
    // Started as the leader of its own group, which its helpers share.
    if (!platform::terminateProcessGroup(record.pid)) (void)platform::forceTerminate(record.pid);
    // Not our child: its end shows as the process being gone (or left as a zombie for its new parent).
    platform::waitUntilGone(record.pid, std::chrono::seconds(10));
    // Set even if the wait ran out, so that killBrowser skips ending the group and waiting for it
    // a second time and goes on to remove the socket folder and the profile.
    left.exited->store(true);
    killBrowser(left);
}

// A left browser that has passed provesRecorded; writtenAt decides which one is tried first.
struct Found {
    std::filesystem::path profileDir;
    BrowserRecord record;
    std::filesystem::file_time_type writtenAt;
};

} // namespace

// Writes the lines in the order parseRecord reads them. An empty firstTab or lastWindow still
// takes up its line, so the count stays at six; a line break inside a field would upset it.
std::string recordText(const BrowserRecord& record) {
    std::ostringstream out;
    out << record.pid << '\n'
        << record.program.string() << '\n'
        << record.port << '\n'
        << record.endpointPath << '\n'
        << record.firstTab << '\n'
        << record.lastWindow << '\n';
    return out.str();
}

Result<BrowserRecord> parseRecord(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Must come before the lines are read by index below.
    if (lines.size() != 6) return fail("a browser record has 6 lines, this one " + std::to_string(lines.size()));
    BrowserRecord record;
    auto pid = wholeNumber<int>(lines[0]);
    auto port = wholeNumber<unsigned short>(lines[2]);
    if (!pid) return fail("the browser's process id is not a positive number: " + lines[0]);
    if (!port) return fail("the DevTools port is not a port number: " + lines[2]);
    if (lines[1].empty() || !std::filesystem::path(lines[1]).is_absolute())
        return fail("the browser's program is not a full path: " + lines[1]);
    if (!lines[3].starts_with("/")) return fail("the DevTools endpoint path does not begin with /: " + lines[3]);
    record.pid = *pid;
    record.program = lines[1];
    record.port = *port;
    record.endpointPath = lines[3];
    record.firstTab = lines[4];
    record.lastWindow = lines[5];
    return record;
}

// A failure is only logged and the browser keeps running, but without a record the next start
// cannot take it back.
void recordBrowser(const Browser& browser, const std::string& firstTab, const std::string& lastWindow) {
    auto program = platform::ownProcessProgram(browser.pid);
    if (!program) {
        log::printf("[CRAWLER] 브라우저 기록을 남기지 못했습니다: 프로그램 파일을 알 수 없습니다 (PID: %d)", browser.pid);
        return;
    }
    // Filled by position, so the order here must follow the order of the fields in BrowserRecord.
    const BrowserRecord record{browser.pid, *program, browser.port, browser.endpointPath, firstTab, lastWindow};
    // Replaced in one step, so that a crash in the middle of writing does not leave half a record
    // for the next start.
    if (auto written = platform::replaceFileAtomically(recordPath(browser.profileDir), recordText(record), 0600);
        !written)
        log::printf("[CRAWLER] 브라우저 기록을 남기지 못했습니다: %v", written.error());
}

// sweepStaleProfiles asks this before it deletes a folder; false lets the folder go.
bool holdsRunningBrowser(const std::filesystem::path& profileDir) {
    auto record = readRecord(profileDir);
    return record && provesRecorded(*record, profileDir);
}

// Takes back at most one browser, the one with the newest record that still answers. With three
// left and the newest one silent, the second is taken and the third is ended.
std::optional<ReclaimedBrowser> reclaimBrowser(std::stop_token stop) {
    std::vector<Found> found;
    const auto base = platform::tempDirectory();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        auto owner = profileOwnerPid(it->path().filename().string());
        // The id in the folder's name is that of the service that made it, not the browser's.
        // While that process exists, the browser is not up for taking.
        if (!owner || *owner == platform::currentProcessId() || platform::processExists(*owner)) continue;
        if (!platform::isOwnDirectory(it->path())) continue;
        auto record = readRecord(it->path());
        if (!record || !provesRecorded(*record, it->path())) continue;
        std::error_code timeError;
        // When the time cannot be read, the call gives the earliest possible time, which puts this
        // browser last.
        auto writtenAt = std::filesystem::last_write_time(recordPath(it->path()), timeError);
        found.push_back({it->path(), *record, writtenAt});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.writtenAt > b.writtenAt; });

    std::optional<ReclaimedBrowser> taken;
    for (const Found& f : found) {
        // Once one is taken, or the start is being stopped, the others are ended so that they do
        // not stay open without a service.
        if (taken || stop.stop_requested()) {
            endLeftBrowser(f.record, f.profileDir);
            continue;
        }
        // The port alone proves nothing, since another program may listen there by now; that is
        // why the browser must answer and the process is checked again.
        auto connection = Connection::open("127.0.0.1", f.record.port, f.record.endpointPath);
        Result<nlohmann::json> answer =
            connection ? (*connection)->call("Browser.getVersion", nlohmann::json::object(), "", stop, std::chrono::seconds(5))
                       : Result<nlohmann::json>(std::unexpected(connection.error()));
        // Checked again now that it answered: the process may have ended and its id been reused.
        if (!answer || !provesRecorded(f.record, f.profileDir)) {
            log::printf("[CRAWLER] 이전 브라우저가 응답하지 않습니다 (PID: %d): %v", f.record.pid,
                        answer ? Error{"the process is no longer the recorded browser"} : answer.error());
            if (connection) (*connection)->close();
            // The process is ended only if it still proves to be the recorded browser; otherwise
            // its id may belong to a stranger.
            if (provesRecorded(f.record, f.profileDir)) endLeftBrowser(f.record, f.profileDir);
            continue;
        }
        auto browser = std::make_shared<Browser>();
        browser->pid = f.record.pid;
        browser->profileDir = f.profileDir;
        browser->connection = *connection;
        browser->port = f.record.port;
        browser->endpointPath = f.record.endpointPath;
        browser->exited = std::make_shared<std::atomic<bool>>(false);
        // Adopted before the next call, so that endAllBrowsers finds it if the service ends
        // meanwhile. When this fails, the browser is left running with its record in place.
        if (auto adopted = adoptBrowser(browser); !adopted) {
            (*connection)->close();
            log::printf("[CRAWLER] 이전 브라우저를 되찾지 못했습니다: %v", adopted.error());
            continue;
        }
        auto discovery =
            browser->connection->call("Target.setDiscoverTargets", {{"discover", true}}, "", stop, std::chrono::seconds(10));
        if (!discovery) {
            log::printf("[CRAWLER] 이전 브라우저를 되찾지 못했습니다: %v", discovery.error());
            // Waits on the exited flag, which the watcher started by adoptBrowser sets, and takes
            // the browser off the live list again.
            killBrowser(*browser);
            continue;
        }
        log::printf("[CRAWLER] 이전 브라우저를 다시 연결했습니다 (PID: %d): %s", f.record.pid, f.profileDir.string());
        // The record goes along so that the caller learns the first tab and the last window noted
        // in it.
        taken = ReclaimedBrowser{browser, f.record};
    }
    return taken;
}

} // namespace orvane::cdp
