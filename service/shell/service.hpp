#pragma once

namespace orvane::shell {

// The service's whole life: settings, single instance, signals, the concurrent tasks, then HTTP on
// port 8081 until the process ends. Never returns.
[[noreturn]] void runService();

} // namespace orvane::shell
