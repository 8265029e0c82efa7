#pragma once

#include "models/table_reading.hpp"

#include <QString>

#include <chrono>
#include <optional>

namespace tivra {

// How long the dashboard trusts what it shows: the service must have been reached within
// unreachedLimit, and the service must have read the table within unreadLimit.
inline constexpr std::chrono::seconds unreachedLimit{5};
inline constexpr std::chrono::seconds unreadLimit{10};

// Whether what the dashboard shows is live, worked out at one moment.
struct Freshness {
    // The service answered within unreachedLimit.
    bool connected = false;
    // Since the service last answered, and since it last read the table (as it reported).
    std::optional<std::chrono::milliseconds> sinceReached;
    std::optional<std::chrono::milliseconds> sinceRead;
    // The figures on screen may no longer be the table's: the service has not been reached for
    // unreachedLimit (counted from the start when it never was), or has not read the table for
    // unreadLimit.
    bool stale = false;
    // The service that started the dashboard has ended (a crash): stale, and the dashboard offers to
    // start it again.
    bool serviceStopped = false;

    friend bool operator==(const Freshness&, const Freshness&) = default;
};

Freshness freshnessAt(std::chrono::system_clock::time_point now, std::chrono::system_clock::time_point startedAt,
                      std::optional<std::chrono::system_clock::time_point> lastReachedAt,
                      std::optional<std::chrono::system_clock::time_point> lastReadAt);

// The status line: "연결됨 · 3초 전 읽음", "읽기 멈춤 · …", "서비스에 연결하는 중…", "서비스가 멈췄습니다".
QString freshnessText(const Freshness& freshness);

// The status line with what the service says of its reading. While the service is reached and says
// the watched window shows no road: "이 창에서 대길표를 찾지 못했습니다" and the window's title, since a
// wait there is no progress. Else freshnessText, with where a live road is read from ("· 화면에서 읽음"
// for the window's rendering, "· 페이지에서 읽음" for its documents).
QString readingStatusText(const Freshness& freshness, const TableReading& reading);

} // namespace tivra
