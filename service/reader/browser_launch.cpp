#include "reader/browser.hpp"
#include "reader/browser_registry.hpp"

#include "base/log.hpp"
#include "platform/platform.hpp"
#include "base/threads.hpp"

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace orvane::cdp {

namespace {

// The installed browsers looked for when no path is configured, in order of preference.
std::vector<std::string> browserNames() {
#ifdef _WIN32
    return {"chrome.exe"};
#else
    return {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"};
#endif
}

std::vector<std::filesystem::path> browserInstallFolders() {
#ifdef _WIN32
    std::vector<std::filesystem::path> out;
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "LocalAppData"})
        if (const char* base = std::getenv(var); base && *base)
            out.push_back(std::filesystem::path(base) / "Google" / "Chrome" / "Application" / "chrome.exe");
    return out;
#else
    return {};
#endif
}

// "orvane-chrome-<uid>-<pid>": the next start finds the folders of services that were killed outright
// by the process id in the name. A second browser of the same service adds "-<n>".
std::string profilePrefix() { return "orvane-chrome-" + std::to_string(platform::currentUserId()) + "-"; }

Result<std::filesystem::path> makeProfileDir() {
    static std::atomic<int> made{0};
    const auto base = platform::tempDirectory();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int n = made.fetch_add(1);
        std::string name = profilePrefix() + std::to_string(platform::currentProcessId());
        if (n > 0) name += "-" + std::to_string(n);
        auto dir = base / name;
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec)) return dir;
        if (ec) return fail("create profile folder " + dir.string() + ": " + ec.message());
    }
    return fail("create profile folder in " + base.string() + ": no free name");
}

// Every browser started and not yet killed, so that the service's exit can end them all; once that
// has begun, no new one starts.
std::mutex liveMu;
std::vector<std::shared_ptr<Browser>> live; // guarded by liveMu
bool ending = false;                        // guarded by liveMu

// The browser keeps its single-instance socket in a folder it makes in TMPDIR, and leaves that folder
// behind when it is killed. Pointed at the profile folder, it goes with the profile. A Unix socket's
// path has room for 107 bytes; when the profile's path is too long for that, the browser keeps the
// inherited TMPDIR and killBrowser finds the folder through the profile's link to the socket.
std::vector<std::string> browserEnvironment(const std::filesystem::path& profileDir) {
    constexpr std::size_t socketPathLimit = 107;
    auto socket = profileDir / "org.chromium.Chromium.XXXXXX" / "SingletonSocket";
    if (socket.string().size() > socketPathLimit) return {};
    return {"TMPDIR=" + profileDir.string()};
}

struct Endpoint {
    unsigned short port = 0;
    std::string path;
};

// The browser writes its DevTools port and browser path here once it listens.
std::optional<Endpoint> readActivePort(const std::filesystem::path& profileDir) {
    std::ifstream in(profileDir / "DevToolsActivePort");
    std::string portLine, pathLine;
    if (!std::getline(in, portLine) || !std::getline(in, pathLine)) return std::nullopt;
    char* end = nullptr;
    long port = std::strtol(portLine.c_str(), &end, 10);
    if (end == portLine.c_str() || port <= 0 || port > 65535 || pathLine.empty()) return std::nullopt;
    return Endpoint{static_cast<unsigned short>(port), pathLine};
}

} // namespace

std::optional<int> profileOwnerPid(const std::string& folderName) {
    const std::string prefix = profilePrefix();
    if (!folderName.starts_with(prefix)) return std::nullopt;
    // The digits up to the end or up to "-<n>".
    std::string_view rest = std::string_view(folderName).substr(prefix.size());
    rest = rest.substr(0, rest.find('-'));
    int pid = 0;
    auto [last, err] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (err != std::errc() || last != rest.data() + rest.size() || pid <= 0) return std::nullopt;
    return pid;
}

Result<void> adoptBrowser(const std::shared_ptr<Browser>& browser) {
    {
        std::lock_guard lock(liveMu);
        if (ending) return fail("the service is ending");
        live.push_back(browser);
    }
    // Not a child of this service, so it cannot be waited for: its end shows as the process gone.
    auto watcher = startThread([pid = browser->pid, exited = browser->exited] {
        while (platform::processRunning(pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        exited->store(true);
    });
    if (!watcher) {
        std::lock_guard lock(liveMu);
        std::erase(live, browser);
        return std::unexpected(watcher.error());
    }
    watcher->detach();
    return {};
}

Result<std::filesystem::path> findBrowser(const std::string& configuredPath) {
    if (!configuredPath.empty()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(configuredPath, ec)) return std::filesystem::path(configuredPath);
        if (auto onPath = platform::findOnPath(configuredPath)) return *onPath;
        return fail("browser not found: " + configuredPath);
    }
    for (const auto& name : browserNames())
        if (auto found = platform::findOnPath(name)) return *found;
    for (const auto& candidate : browserInstallFolders()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return fail("no browser found: install Chrome or Chromium, or set browserPath");
}

std::vector<std::string> launchSwitches(const std::filesystem::path& profileDir, bool headless) {
    std::vector<std::string> args = {
        "--no-first-run",
        "--no-default-browser-check",
        "--hide-scrollbars",
        "--mute-audio",
        "--disable-background-networking",
        "--disable-background-timer-throttling",
        "--disable-backgrounding-occluded-windows",
        "--disable-breakpad",
        "--disable-client-side-phishing-detection",
        "--disable-default-apps",
        "--disable-dev-shm-usage",
        "--disable-extensions",
        "--disable-hang-monitor",
        "--disable-ipc-flooding-protection",
        "--disable-popup-blocking",
        "--disable-prompt-on-repost",
        "--disable-renderer-backgrounding",
        "--disable-sync",
        "--metrics-recording-only",
        "--safebrowsing-disable-auto-update",
        "--enable-automation",
        "--use-mock-keychain",
        "--enable-features=NetworkService,NetworkServiceInProcess",
        "--disable-features=site-per-process,Translate,BlinkGenPropertyTrees",
        "--force-color-profile=srgb",
        "--password-store=basic",
        "--user-data-dir=" + profileDir.string(),
        "--remote-debugging-port=0",
    };
    if (headless) args.push_back("--headless");
    // Chromium refuses to start as root unless its sandbox is switched off; a normal user keeps it.
    if (platform::runsAsAdministrator()) args.push_back("--no-sandbox");
    // The first tab opens empty; the reader navigates it to the start page itself.
    args.push_back("about:blank");
    return args;
}

Result<std::shared_ptr<Browser>> launchBrowser(const LaunchOptions& options, std::stop_token stop) {
    auto profile = makeProfileDir();
    if (!profile) return std::unexpected(profile.error());
    auto removeProfile = [&] {
        std::error_code ec;
        std::filesystem::remove_all(*profile, ec);
    };

    auto browser = std::make_shared<Browser>();
    browser->profileDir = *profile;
    browser->exited = std::make_shared<std::atomic<bool>>(false);
    Result<platform::ChildProcess> child;
    {
        // Started under the lock, so that an exit that begins meanwhile sees it and ends it.
        std::lock_guard lock(liveMu);
        if (ending) {
            removeProfile();
            return fail("the service is ending");
        }
        child = platform::startProcess(
            options.program, launchSwitches(*profile, options.headless),
            {.nullStdio = true,
             .newProcessGroup = true,
             // Every orderly way out ends it (endAllBrowsers); the next start takes back or ends
             // what a crash left.
             .endWithParent = !options.outlivesStarter,
             .environment = browserEnvironment(*profile)});
        if (!child) {
            removeProfile();
            return std::unexpected(child.error());
        }
        browser->pid = child->pid;
        live.push_back(browser);
    }
    // Reaps the browser whenever it ends (also when the user closes it), so no zombie is left.
    auto reaper = startThread([child = *child, exited = browser->exited] {
        (void)platform::waitProcess(child);
        exited->store(true);
    });
    if (!reaper) {
        killBrowser(*browser);
        return std::unexpected(reaper.error());
    }
    reaper->detach();

    auto giveUp = [&](Error error) -> Result<std::shared_ptr<Browser>> {
        killBrowser(*browser);
        return std::unexpected(std::move(error));
    };

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::optional<Endpoint> endpoint;
    while (!(endpoint = readActivePort(*profile))) {
        if (browser->exited->load()) return giveUp(Error{"browser exited before its DevTools endpoint was ready"});
        if (stop.stop_requested()) return giveUp(Error{"context canceled"});
        if (std::chrono::steady_clock::now() > deadline)
            return giveUp(Error{"browser DevTools endpoint not ready after 30 seconds"});
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    auto connection = Connection::open("127.0.0.1", endpoint->port, endpoint->path);
    if (!connection) return giveUp(connection.error());
    browser->connection = *connection;
    browser->port = endpoint->port;
    browser->endpointPath = endpoint->path;
    // At once, before any page loads: a crash from here on leaves a browser the next start can find.
    if (options.outlivesStarter) recordBrowser(*browser, "", "");

    auto discovery = browser->connection->call("Target.setDiscoverTargets", {{"discover", true}}, "", stop,
                                               std::chrono::seconds(10));
    if (!discovery) return giveUp(discovery.error());
    return browser;
}

void killBrowser(Browser& browser) {
    if (browser.connection) browser.connection->close();
    if (browser.pid > 0 && !browser.exited->load()) {
        (void)platform::terminateProcessGroup(browser.pid);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!browser.exited->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On Linux the browser keeps its single-instance socket in a folder of its own beside the profile.
    std::error_code linkError;
    auto socket = std::filesystem::read_symlink(browser.profileDir / "SingletonSocket", linkError);
    if (!linkError && socket.parent_path().filename().string().starts_with("org.chromium.Chromium.")) {
        std::error_code ignored;
        std::filesystem::remove_all(socket.parent_path(), ignored);
    }
    // Helpers of the browser may still hold files for a moment after the group was ended.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::error_code ec;
        std::filesystem::remove_all(browser.profileDir, ec);
        if (!ec && !std::filesystem::exists(browser.profileDir, ec)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard lock(liveMu);
    std::erase_if(live, [&](const std::shared_ptr<Browser>& b) { return b.get() == &browser; });
}

void sweepStaleProfiles() {
    const auto base = platform::tempDirectory();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        auto pid = profileOwnerPid(it->path().filename().string());
        if (!pid || *pid == platform::currentProcessId() || platform::processExists(*pid)) continue;
        // Only a real folder of this user's; a link planted under the name is not followed.
        if (!platform::isOwnDirectory(it->path())) continue;
        // A browser a crash left running: taken back or ended by the reader, never pulled from under it.
        if (holdsRunningBrowser(it->path())) continue;
        std::error_code removeError;
        std::filesystem::remove_all(it->path(), removeError);
        if (removeError)
            log::printf("[CRAWLER] 이전 브라우저 프로필을 지우지 못했습니다: %s: %s", it->path().string(),
                        removeError.message());
        else
            log::printf("[CRAWLER] 이전 브라우저 프로필을 지웠습니다: %s", it->path().string());
    }
}

void endAllBrowsers() {
    std::vector<std::shared_ptr<Browser>> running;
    {
        std::lock_guard lock(liveMu);
        ending = true;
        running = live;
    }
    for (const auto& browser : running) killBrowser(*browser);
}

} // namespace orvane::cdp
