#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <optional>

namespace tivra {

// A tie mark the service saw on one Big road cell, keyed like the road record it belongs to.
struct TieMark {
    QString dataX;
    QString dataY;
    int count = 1;

    friend bool operator==(const TieMark&, const TieMark&) = default;
};

// The reply of /api/reading: when the service last read the table, and the tie marks of its road.
struct TableReading {
    // By the service's wall clock, which may differ from this machine's.
    std::optional<std::chrono::system_clock::time_point> lastReadAt;
    // How long ago the service read the table when it answered, by its own steady clock; absent
    // from services that do not send it.
    std::optional<std::chrono::milliseconds> readAge;
    int ties = 0;
    QList<TieMark> marks;
    // Where the road is read from: "dom" (the page's documents) or "pixels" (the window's rendering);
    // empty before any road or from services that do not say.
    QString source;
    // The watched window has given no road for a while: its title (empty when it has none).
    std::optional<QString> noRoadWindow;

    friend bool operator==(const TableReading&, const TableReading&) = default;
    static std::expected<TableReading, QString> fromJson(const nlohmann::ordered_json& json);
};

} // namespace tivra
