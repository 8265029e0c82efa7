#pragma once

#include "records.hpp"
#include "sqlite_db.hpp"

#include "base/error.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::archive {

struct ExportedPrediction {
    std::int64_t turn = 0;
    ScoredPrediction prediction;
    std::string actual;
};

struct ArchivedShoe {
    std::int64_t shoe = 0;
    std::string started;
    std::string source;
    Outcomes outcomes;
    std::vector<ExportedPrediction> predictions; // by turn; in a turn the strategies, then the overall pick
};

enum class ExportFormat { Csv, Json };

// The export read shoe by shoe on a connection of its own, in one read transaction, so that its
// memory stays that of one shoe whatever the archive's size and the writer and the lifetime figures
// go on meanwhile. Nothing is read before the first piece is asked for.
struct ExportCursor {
    ExportFormat format = ExportFormat::Csv;
    std::filesystem::path file;
    std::unique_ptr<sqlite::Database> db;
    std::optional<sqlite::Statement> shoes, predictions;
    bool begun = false, first = true, finished = false;
};

// An export of the open archive; fails when the archive is off.
Result<std::unique_ptr<ExportCursor>> startExport(ExportFormat format);
// The next piece of the export, of about `size` bytes; empty once everything was given.
// CSV: the header line "shoe,started,source,turn,strategy,player_probability,predicted,actual,correct",
// then one line per scored prediction, fields quoted as RFC 4180 asks, lines ended by CR LF.
// JSON: an array of {"shoe", "started", "source", "outcomes", "predictions": [{"turn", "strategy",
// "player", "predicted", "actual", "correct"}]}.
Result<std::string> nextExportPiece(ExportCursor& cursor, std::size_t size = 64 * 1024);

// The statement that reads one shoe's scored predictions, and its rows for a shoe: by turn, in a turn
// the strategies, then the overall pick.
Result<sqlite::Statement> prepareShoePredictions(sqlite::Database& db);
Result<std::vector<ExportedPrediction>> predictionsOf(sqlite::Statement& rows, std::int64_t shoe);

// One shoe in each form, as nextExportPiece lays them out.
void appendCsvShoe(std::string& out, const ArchivedShoe& shoe);
// Fails when a number cannot be written.
Result<void> appendJsonShoe(std::string& out, const ArchivedShoe& shoe);

} // namespace orvane::archive
