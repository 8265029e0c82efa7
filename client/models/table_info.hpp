#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>

namespace tivra {

// One table window the service reads or has read, as /api/tables and the live "tables" message list it.
struct TableInfo {
    QString id;    // the window's address without query and fragment, maybe with a " (2)" suffix
    QString title; // empty when the service gives none
    QString url;
    qint64 hands = 0;                 // Player and Banker hands
    std::optional<qint64> ties;       // none while the service has not read the table's tie marks
    std::optional<qint64> lastHandAt; // ms since 1970; none before the first hand
    QString state = QStringLiteral("reading"); // "reading", "stale" or "closed"
    bool focused = false;

    bool isStale() const { return state == QLatin1String("stale"); }
    bool isClosed() const { return state == QLatin1String("closed"); }
    // The title when there is one, else the address.
    QString displayTitle() const;

    friend bool operator==(const TableInfo&, const TableInfo&) = default;
    // Members other than the id may be missing (an older service sends only the id, the hands, the
    // last hand's time and the focus); a member of the wrong kind is an error.
    static std::expected<TableInfo, QString> fromJson(const nlohmann::ordered_json& json);
};

// A JSON array of tables; every id must be a non-empty text, and no id may come twice.
std::expected<QList<TableInfo>, QString> tableListFromJson(const nlohmann::ordered_json& json);

} // namespace tivra
