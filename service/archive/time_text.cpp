/*
 * Writes system clock times as UTC text of whole seconds, and reads the longer of the two forms
 * back. Both writers share one formatter, so a pattern must take the six fields from year to
 * second in that order.
 */
#include "time_text.hpp"

#include <cstdio>

namespace orvane::archive {

namespace {

std::string formatUtc(std::chrono::system_clock::time_point t, const char* pattern) {
    using namespace std::chrono;
    // floor, unlike a cast, rounds a time before 1970 down to its own day, so the time of day left
    // over is never negative.
    const auto day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss time{floor<seconds>(t - day)};
    char out[32];
    std::snprintf(out, sizeof out, pattern, static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return out;
}

} // namespace

std::string isoTime(std::chrono::system_clock::time_point t) {
    return formatUtc(t, "%04d-%02u-%02uT%02d:%02d:%02dZ");
}

std::string compactTime(std::chrono::system_clock::time_point t) {
    return formatUtc(t, "%04d%02u%02uT%02d%02d%02dZ");
}

} // namespace orvane::archive

namespace orvane::archive {

std::optional<std::chrono::system_clock::time_point> parseIsoTime(std::string_view text) {
    using namespace std::chrono;
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char z = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 || z != 'Z')
        return std::nullopt;
    const year_month_day date{year{y}, month{mo}, day{d}};
    // Second 60 lets a leap second in: 23:59:60 comes out as 00:00:00 of the next day.
    if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s};
}

} // namespace orvane::archive
