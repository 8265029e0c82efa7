#pragma once

#include "models/lifetime_stats.hpp"

#include "models/baccarat_result.hpp"
#include "models/prediction.hpp"
#include "models/prediction_history.hpp"
#include "models/table_info.hpp"
#include "models/table_reading.hpp"
#include "providers/freshness.hpp"

#include <QList>
#include <QMap>
#include <QString>

namespace tivra {

class SvgDataProvider;

// One chip of the table strip: the table as the service lists it, its road as outcome letters, and
// whether it is the table the dashboard shows.
struct TableChipState {
    TableInfo table;
    QString road;
    bool selected = false;

    friend bool operator==(const TableChipState&, const TableChipState&) = default;
};

// Everything the dashboard shows, read from the road data provider at one notification. Lists are
// implicitly shared, so taking a snapshot copies nothing of size.
struct DashboardState {
    QList<BaccaratResult> results;
    QList<Prediction> predictions;
    bool isAnalysisReady = false;
    bool isNewGame = false;
    QString currentSessionId;
    int currentResultCount = 0;
    // Strategy → its scored records in the current session (generateFullHistoryForStrategy).
    QMap<QString, QList<PredictionHistory>> histories;
    std::optional<LifetimeStats> lifetime;
    // Whether what is shown is live, and what the service read beside the road (tie marks).
    Freshness freshness;
    TableReading reading;
    // The tables the service lists, and its reading mode (none from a service without the setting)
    // with the state of a change asked for.
    QList<TableChipState> tables;
    std::optional<QString> tablesMode;
    bool tablesModeChanging = false;
    QString tablesModeError;

    // Ties the page marks on the road; none when it marks none ("—" on screen).
    std::optional<int> ties() const;
    // The hands of the shoe: the road's hands and the ties marked on it.
    qsizetype hands() const;

    static DashboardState fromProvider(const SvgDataProvider& provider);
};

} // namespace tivra
