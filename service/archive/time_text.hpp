#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::archive {

// "2026-12-15T14:05:09Z": the archive's times, in UTC.
std::string isoTime(std::chrono::system_clock::time_point t);
// "20261215T140509Z": the same time for a file name.
std::string compactTime(std::chrono::system_clock::time_point t);

} // namespace orvane::archive

namespace orvane::archive {

// The time of an isoTime text; none when the text is not one.
std::optional<std::chrono::system_clock::time_point> parseIsoTime(std::string_view text);

} // namespace orvane::archive
