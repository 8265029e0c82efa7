#include "backtest/run.hpp"

#include "base/log.hpp"
#include "base/threads.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace orvane::backtest {

RunResult runShoes(const RunRequest& request) {
    RunResult result;
    const std::uint64_t count = request.endShoe - request.firstShoe;
    if (request.keepShoes) result.shoes.resize(count);
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> done{0};
    const unsigned jobs = std::max(1u, static_cast<unsigned>(std::min<std::uint64_t>(request.jobs, count)));
    std::vector<Totals> partial(jobs);
    auto work = [&](unsigned j) {
        // The engine logs what the service would tell its operator; here nobody reads it.
        log::Quiet quiet;
        for (std::uint64_t i = next++; i < count; i = next++) {
            ShoeResult shoe = runShoe(request.seed, request.firstShoe + i);
            add(partial[j], shoe);
            if (request.keepShoes) result.shoes[i] = std::move(shoe);
            ++done;
        }
    };
    // The workers share one shoe counter, so the ones that started do all the shoes when the system
    // gives fewer threads than asked; with none, this thread deals them.
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; ++j) {
        auto worker = startThread([&work, j] { work(j); });
        if (!worker) break;
        workers.push_back(std::move(*worker));
    }
    if (workers.empty()) work(0);
    if (request.progress) {
        while (done < count) {
            request.progress(done);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        request.progress(count);
    }
    for (std::thread& worker : workers)
        worker.join();
    for (const Totals& t : partial)
        add(result.totals, t);
    return result;
}

ShoeRange partOf(std::uint64_t shoes, std::uint64_t part, std::uint64_t parts) {
    // The first shoes % parts parts hold one shoe more than the rest.
    const std::uint64_t base = shoes / parts, extra = shoes % parts;
    const std::uint64_t first = part * base + std::min(part, extra);
    return {first, first + base + (part < extra ? 1 : 0)};
}

} // namespace orvane::backtest
