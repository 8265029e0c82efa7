// demo-table: a local baccarat site that deals real punto banco, for first runs and end-to-end tests.

#include "base/log.hpp"
#include "platform/platform.hpp"
#include "shell/http_server.hpp"
#include "web/options.hpp"
#include "web/site.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

// Runs the site from its options to the stop signal. It returns 0 after a stop or --help, 1 when a
// server cannot start and 2 for bad options. The servers and the dealer thread share one site, and
// this thread just waits for the signal.
int main(int argc, char** argv) {
    using namespace orvane;
    auto options = demo::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::fprintf(stderr, "demo-table: %s\n%s", options.error().message.c_str(), demo::usage);
        return 2;
    }
    if (options->help) {
        std::fputs(demo::usage, stdout);
        return 0;
    }

    // Comes before the servers and the dealer start: on POSIX a new thread inherits the signal
    // mask of its creator, so the stop signal is left for waitForStopSignal below.
    platform::blockStopSignals();
    auto site = demo::makeSite(options->seed, options->interval, demo::Clock::now(), options->openTables);
    if (!options->skin.empty()) site->defaultSkin = *demo::skinFromName(options->skin);
    site->openAtStart = options->openTables;
    // The other origins answer with the same site; the table page names them in its frames.
    std::vector<std::unique_ptr<shell::Server>> origins;
    for (auto [origin, field, what] : {std::tuple{&options->gameOrigin, &site->gameOrigin, "Game frames"},
                                       std::tuple{&options->launcherOrigin, &site->launcherOrigin, "Launcher frames"}}) {
        if (!*origin) continue;
        auto started = shell::startServer((*origin)->host, (*origin)->port,
                                          demo::siteHandler(*site, [] { return demo::Clock::now(); }));
        if (!started) {
            log::printf("[DEMO] Cannot serve %s at %s:%d: %v", std::string(what), (*origin)->host, (*origin)->port,
                        started.error());
            return 1;
        }
        {
            // The server just started may already be answering from this site, so its address is
            // written under the site's mutex.
            std::lock_guard lock(site->mu);
            *field = "http://" + (*origin)->host + ":" + std::to_string((*started)->port());
        }
        log::printf("[DEMO] %s at %s/", std::string(what), *field);
        origins.push_back(std::move(*started));
    }
    auto server = shell::startServer("127.0.0.1", options->port, demo::siteHandler(*site, [] { return demo::Clock::now(); }));
    if (!server) {
        log::printf("[DEMO] Cannot serve the demo table: %v", server.error());
        return 1;
    }
    log::printf("[DEMO] Demo table at http://127.0.0.1:%d/ (seed %s, a hand every %.2f s)", (*server)->port(),
                std::to_string(options->seed), options->interval.count() / 1000.0);

    std::mutex mu;
    std::condition_variable wake;
    bool stopping = false;
    std::thread dealer([&] {
        std::unique_lock lock(mu);
        // wait_for gives false when 100 ms pass without a stop, which runs one tick, and true once
        // stopping is set, which ends the loop.
        while (!wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return stopping; })) {
            // Released during the tick, so that the main thread can set stopping without waiting
            // for the game.
            lock.unlock();
            demo::tick(*site, demo::Clock::now());
            lock.lock();
        }
    });

    const std::string signal = platform::waitForStopSignal();
    log::printf("[DEMO] Stopping (%s)", signal);
    {
        std::lock_guard lock(mu);
        stopping = true;
    }
    wake.notify_all();
    // The dealer uses site, mu and wake by reference, and destroying a thread that was not joined
    // ends the program through std::terminate.
    dealer.join();
    (*server)->stop();
    for (auto& origin : origins) origin->stop();
    return 0;
}
