#pragma once

#include <expected>
#include <string>

namespace orvane {

// A failure travelling as a value. Its message is what a log line prints for %v.
struct Error {
    std::string message;
};

template <class T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

} // namespace orvane
