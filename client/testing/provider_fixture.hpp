#pragma once

#include "providers/prediction_history_manager.hpp"
#include "providers/svg_data_provider.hpp"
#include "services/console.hpp"
#include "testing/manual_clock.hpp"
#include "testing/scripted_server.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tivra::testing {

// The Gaussian process strategy's name, as the service sends it.
inline const QString gp = QStringLiteral("가우시안 프로세스");

// One road record as the service sends it.
struct Rec {
    QString dataX;
    QString dataY;
    QString text;
    QString type;
};

// The service's JSON form of a road: six string members per record.
QByteArray roadJson(const std::vector<Rec>& road);

// A road of one record per letter of `pattern` ("P", "B", "T" …); the first record's DataX is
// `firstX`, the others count up from 1.
std::vector<Rec> roadOf(const QString& pattern, const QString& firstX = QStringLiteral("0"));
std::vector<Rec> roadOfLength(int n, const QString& firstX = QStringLiteral("0"));

struct StrategyOdds {
    QString strategy;
    double player;
};
struct ScoredTurn {
    std::int64_t turn;
    QString strategy;
    double player;
    QString actual;
    bool correct;
};
// The body of a /api/predict answer in the service's wire form.
QByteArray predictJson(const std::vector<StrategyOdds>& next, const std::vector<ScoredTurn>& history);

// Table ids as the service gives them: a window's address, with " (2)" for a second window on it.
inline const QString table1 = QStringLiteral("http://127.0.0.1:8090/table/1");
inline const QString table2 = QStringLiteral("http://127.0.0.1:8090/table/2");
inline const QString table2b = QStringLiteral("http://127.0.0.1:8090/table/2 (2)");
inline const QString table3 = QStringLiteral("http://127.0.0.1:8090/table/3");
inline const QString table3b = QStringLiteral("http://127.0.0.1:8090/table/3 (2)");

// One table as the service lists it.
struct TableRow {
    QString id;
    QString title;
    qint64 hands = 0;
    QString state = QStringLiteral("reading");
    bool focused = false;
    std::optional<qint64> ties{};
};
// The body of a /api/tables answer (and the "tables" member of the live messages).
QByteArray tablesJson(const std::vector<TableRow>& tables);
// A table-bound path as the client asks for it: `path` with the id escaped in "?table=".
QByteArray tablePath(const QByteArray& path, const QString& id);

// The six strategies with their display names.
std::vector<StrategyOdds> sixStrategies();

// The provider with its real parts on loopback and in a temporary folder; only the clock is
// manual and the network counts as online unless a test says otherwise.
class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the API client and the provider (which clears the store), and starts counting the
    // provider's notifications.
    void start(std::shared_ptr<PreferenceStore> storeOverride = nullptr);
    // One poll, run to its end: the road, the predictions it asked for and the cache write.
    void poll();
    void serveRoad(const std::vector<Rec>& road) { server.setReply("/api/svgdata", {200, roadJson(road)}); }
    void servePredictions(const QByteArray& body, int status = 200) {
        server.setReply("/api/predict", {status, body});
    }
    QString stored(const QString& key);
    QString storePath() const { return dir.filePath(QStringLiteral("config/orvane/tivra.ini")); }
    qsizetype changes() const { return _changes ? _changes->count() : 0; }
    void resetChanges() { _changes->clear(); }
    QStringList outcomes() const;

    QTemporaryDir dir;
    ScriptedServer server;
    // The API client's time limit, for the provider that start() builds.
    std::chrono::milliseconds timeLimit = requestTimeLimit;
    std::unique_ptr<ApiService> api;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<PreferenceStore> store;
    ConsoleCapture console;
    bool offline = false;
    bool askForLifetimeStats = false; // whether the provider asks for the archive's records
    bool askForReading = false;       // whether it asks when the service last read the table
    bool askForTables = false;        // whether it asks for the table list and the reading mode
    LiveChannel* live = nullptr;      // the push channel, when a test gives one
    std::unique_ptr<SvgDataProvider> provider;

    static constexpr qint64 startMillis = 1'700'000'000'000;

private:
    std::unique_ptr<QSignalSpy> _changes;
};

} // namespace tivra::testing
