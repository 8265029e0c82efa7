#include "login_lockout.hpp"

#include <array>
#include <deque>
#include <map>
#include <mutex>

namespace orvane::accounts {

namespace {

std::mutex lockoutMu;
// The times of each host's failures within the last lockoutSeconds, oldest first, at most
// maxFailedLogins of them. Guarded by lockoutMu.
std::map<std::string, std::deque<std::int64_t>, std::less<>> failures;

// Hosts whose last failure has aged out need no entry; dropped when the table grows, so that many
// addresses cannot grow it without bound.
void forgetOldFailures(std::int64_t now) {
    constexpr std::size_t pruneAbove = 1024;
    if (failures.size() <= pruneAbove) return;
    std::erase_if(failures, [now](const auto& entry) { return entry.second.back() + lockoutSeconds <= now; });
}

} // namespace

bool admitPasswordCheck(std::int64_t nowMs) {
    static std::mutex mu;
    static std::int64_t second = -1; // guarded by mu
    static int checks = 0;           // in that second; guarded by mu
    std::lock_guard lock(mu);
    if (nowMs / 1000 != second) {
        second = nowMs / 1000;
        checks = 0;
    }
    if (checks >= maxPasswordChecksPerSecond) return false;
    ++checks;
    return true;
}

std::optional<std::int64_t> loginLockedFor(const std::string& host, std::int64_t now) {
    std::lock_guard lock(lockoutMu);
    auto it = failures.find(host);
    if (it == failures.end() || it->second.size() < static_cast<std::size_t>(maxFailedLogins)) return std::nullopt;
    std::int64_t until = it->second.front() + lockoutSeconds;
    if (now >= until) return std::nullopt;
    return until - now;
}

bool recordFailedLogin(const std::string& host, std::int64_t now) {
    std::lock_guard lock(lockoutMu);
    forgetOldFailures(now);
    auto& times = failures[host];
    while (!times.empty() && times.front() + lockoutSeconds <= now) times.pop_front();
    times.push_back(now);
    if (times.size() > static_cast<std::size_t>(maxFailedLogins)) times.pop_front();
    return times.size() == static_cast<std::size_t>(maxFailedLogins);
}

void recordSuccessfulLogin(const std::string& host) {
    std::lock_guard lock(lockoutMu);
    failures.erase(host);
}

void resetLoginLockouts() {
    std::lock_guard lock(lockoutMu);
    failures.clear();
}

} // namespace orvane::accounts
