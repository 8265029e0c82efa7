#include "service.hpp"

#include "client_supervisor.hpp"
#include "http_server.hpp"
#include "lifecycle.hpp"
#include "live_feed.hpp"
#include "routes.hpp"

#include "accounts/accounts.hpp"
#include "archive/archive.hpp"
#include "base/config.hpp"
#include "engine/engine.hpp"
#include "reader/browser.hpp"
#include "reader/reader.hpp"
#include "base/log.hpp"
#include "base/threads.hpp"
#include "platform/platform.hpp"
#include "settings/settings.hpp"

#include "reader/tables.hpp"

#include <cstdlib>
#include <functional>
#include <thread>

namespace orvane::shell {

namespace {

void loadConfiguration() {
    auto loaded = settings::loadSettingsCreatingSecrets();
    if (!loaded) {
        log::printf("설정을 읽을 수 없습니다: %s", loaded.error());
        exitService(1);
    }
    setConfig(ServiceConfig{loaded->apiKey, loaded->tokenSigningKey, loaded->startUrl, loaded->browserPath,
                            loaded->archivePath, loaded->allowedHosts, loaded->startUrlChosen});
    road::setTablesMode(road::parseMode(loaded->tables).value_or(road::TablesMode::Newest));
}

// Account files that someone else could have put or changed in the working folder decide who gets in:
// the service does not start on them.
void checkAccountFiles() {
    if (auto checked = accounts::checkAccountFiles(); !checked) {
        log::printf("계정 파일을 사용할 수 없습니다: %v", checked.error());
        exitService(1);
    }
}

// A task the service cannot run without; a system with no thread left to give ends the service
// through its exit step instead of aborting it.
void startTask(const char* name, std::function<void()> body) {
    auto started = startThread(std::move(body));
    if (!started) {
        log::printf("작업을 시작할 수 없습니다 (%s): %v", name, started.error());
        exitService(1);
    }
    started->detach();
}

void startBrowser() {
    // Profiles of services that were killed outright; nothing else would ever remove them.
    cdp::sweepStaleProfiles();
    // Without a display (tests of the service alone, a headless server) the browser can be left out.
    if (const char* off = std::getenv("ORVANE_DISABLE_BROWSER"); !off || std::string(off) != "1")
        startTask("browser", [] { reader::startChromeAndScraping(exitService); });
}

} // namespace

void runService() {
    // Before any thread exists, so that only the shutdown task receives the stop signals; the task
    // starts at once, so that a stop signal ends even a start that hangs on a file or a lock.
    platform::blockStopSignals();
    platform::ignoreBrokenPipes();
    setupSignalHandler();
    loadConfiguration();
    checkAccountFiles();
    bool endedAnEarlierInstance = handleSingleInstance();
    engine::installSessionReset();
    live::installLiveHooks();
    // Without its archive the service still reads and predicts; openArchive logs why it is off.
    archive::openArchive(archive::archivePath(config().archivePath));
    archive::installArchiveHooks();
    // What the archive was handed in the last second is written before the process ends.
    addExitStep(archive::closeArchive);
    // Every exit path ends the browser, so that no profile folder is left behind.
    addExitStep(cdp::endAllBrowsers);
    startTask("periodic prediction", engine::startPeriodicPrediction);

    // Every idle peer holds a descriptor; the front's connection cap follows this limit.
    if (auto raised = platform::raiseOpenDescriptorLimit(); !raised)
        log::printf("[HTTP] cannot raise the descriptor limit: %v", raised.error());
    auto server = listen("", servicePort, buildRouteTable(), frontOptions());
    // An earlier service that was just ended, or that left on seeing its client ended, may still be
    // letting go of the port.
    for (int attempt = 0; !server && endedAnEarlierInstance && attempt < 30; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server = listen("", servicePort, buildRouteTable(), frontOptions());
    }
    if (!server) {
        log::printf("리스닝 실패 (포트: %d): %v", servicePort, server.error());
        exitService(1);
    }
    log::printf("웹 서버 시작: http://localhost:%d", servicePort);
    // Only now: a service that cannot listen leaves no browser and no profile folder.
    startBrowser();
    // Only now: a client started before a listen that failed would be left without its service.
    startTask("client", [] { runClient(servicePort); });
    auto served = (*server)->serve();
    log::printf("웹 서버 오류: %v", served ? std::optional<Error>{} : std::optional<Error>{served.error()});
    exitService(1);
}

} // namespace orvane::shell
