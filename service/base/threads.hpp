#pragma once

#include "error.hpp"

#include <functional>
#include <thread>

namespace orvane {

// Starts a thread; when the system has none left to give (a process or memory limit), says so
// instead of throwing.
Result<std::thread> startThread(std::function<void()> body);

} // namespace orvane
