#include "refusal_log.hpp"

#include "threads.hpp"

#include <chrono>
#include <mutex>
#include <thread>

namespace orvane::log {

namespace {

std::mutex refusalMu;
RefusalBudget budget;        // guarded by refusalMu
bool summaryPending = false; // a thread waits to write the summary; guarded by refusalMu

std::chrono::steady_clock::duration sinceStart() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::steady_clock::now() - start;
}

std::int64_t currentSecond() { return std::chrono::duration_cast<std::chrono::seconds>(sinceStart()).count(); }

// Writes the summary of a second that has ended, if nobody did so yet. Called with refusalMu held.
void writeSummary(std::int64_t skipped) {
    if (skipped > 0) writeLine(refusalSummary(skipped));
}

} // namespace

RefusalDecision admitRefusal(RefusalBudget& b, std::int64_t second) {
    RefusalDecision decision;
    if (second != b.second) {
        decision.summarise = b.skipped;
        b = RefusalBudget{second, 0, 0};
    }
    if (b.written < refusalLinesPerSecond) {
        ++b.written;
        decision.write = true;
    } else {
        ++b.skipped;
    }
    return decision;
}

std::int64_t closeRefusalSecond(RefusalBudget& b, std::int64_t second) {
    if (second <= b.second) return 0;
    std::int64_t skipped = b.skipped;
    b.skipped = 0;
    return skipped;
}

std::string refusalSummary(std::int64_t skipped) { return format("[AUTH] … 이외 %d건 생략", {skipped}); }

bool admitRefusalLine() {
    std::lock_guard lock(refusalMu);
    RefusalDecision decision = admitRefusal(budget, currentSecond());
    writeSummary(decision.summarise);
    if (!decision.write && !summaryPending) {
        // The flood may stop here; the count must still be written once its second is over.
        auto started = startThread([] {
            std::unique_lock lock(refusalMu);
            while (true) {
                std::int64_t second = budget.second;
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::seconds(second + 1) - sinceStart());
                lock.lock();
                writeSummary(closeRefusalSecond(budget, currentSecond()));
                // Lines left out in a second that has not ended yet are waited for in turn.
                if (budget.skipped == 0) break;
            }
            summaryPending = false;
        });
        // Without a thread the count waits for the next refused line to be summarised.
        if (started) {
            summaryPending = true;
            started->detach();
        }
    }
    return decision.write;
}

} // namespace orvane::log
