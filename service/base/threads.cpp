#include "threads.hpp"

#include <exception>

namespace orvane {

Result<std::thread> startThread(std::function<void()> body) {
    try {
        return std::thread(std::move(body));
    } catch (const std::exception& e) { // std::system_error, or std::bad_alloc for its state
        return fail(std::string("thread: ") + e.what());
    }
}

} // namespace orvane
