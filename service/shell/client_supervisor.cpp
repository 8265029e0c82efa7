/*
 * Starts the client program from the service's own directory, hands it the port and the service's
 * process id, and leaves a detached thread waiting for its end, which then ends the service.
 */
#include "client_supervisor.hpp"

#include "lifecycle.hpp"

#include "base/log.hpp"
#include "base/threads.hpp"
#include "platform/platform.hpp"

#include <thread>

namespace orvane::shell {

void runClient(int port) {
    auto self = platform::executablePath();
    // Without its own path the service only logs and goes on without a client; a client that fails
    // to start ends it.
    if (!self) {
        log::printf("현재 실행 파일 경로 가져오기 실패: %v", self.error());
        return;
    }
    auto clientPath = self->parent_path() / platform::executableName("tivra");
    int ownPid = platform::currentProcessId();
    log::printf("'%s' 실행 시도 (포트: %d, 부모 PID: %d)...", clientPath.string(), port, ownPid);

    std::vector<std::string> args{"--port=" + std::to_string(port), "--parent-pid=" + std::to_string(ownPid)};
    auto client = platform::startProcess(clientPath, args);
    if (!client) {
        log::printf("'%s' 실행 실패: %v. 프로그램을 종료합니다.", clientPath.string(), client.error());
        exitService(1);
    }
    // Published before the watcher starts: the watcher takes the entry back when the client ends,
    // and in the other order a dead process could stay published.
    publishClientProcess(client->pid);
    log::printf("'%s'가 성공적으로 시작되었습니다 (PID: %d).", clientPath.string(), client->pid);

    auto watcher = startThread([child = *client] {
        auto outcome = platform::waitProcess(child);
        takeClientProcess();
        std::optional<Error> exitError = outcome ? outcome->error() : std::optional<Error>(outcome.error());
        log::printf("자식 프로세스 'tivra.exe'가 종료되었습니다 (Exit error: %v). 부모 프로세스 'orvane.exe'도 종료합니다.",
                    exitError);
        exitService(0);
    });
    if (!watcher) {
        // Unwatched, the client's end would go unnoticed: the pair ends together now instead.
        log::printf("작업을 시작할 수 없습니다 (%s): %v", "client watcher", watcher.error());
        exitService(1);
    }
    watcher->detach();
}

} // namespace orvane::shell
