/*
 * Streams the archive as CSV or JSON text, piece by piece, inside one read transaction that stays
 * open between calls. startExport only notes the format and the path; the first nextExportPiece
 * opens the connection, begins the transaction and prepares two statements. Later calls step the
 * shoe statement on from where it stood and read that shoe's predictions with the other one.
 * Progress lives in the ExportCursor, so its pieces must be asked for one after another.
 */
#include "export.hpp"

#include "archive.hpp"
#include "base/json_writer.hpp"
#include "reading.hpp"
#include "schema.hpp"

namespace orvane::archive {

namespace {

// nextShoe reads these columns by position, so a change of order here needs the same change there.
constexpr const char* exportShoesSql = "SELECT id, started, source, outcomes FROM shoes ORDER BY id";

// A field is quoted only when it holds a comma, a quote, CR or LF, and a quote inside is doubled:
// a"b becomes "a""b".
void appendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void appendCsvLine(std::string& out, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (auto field : fields) {
        if (!first) out += ',';
        appendCsvField(out, field);
        first = false;
    }
    out += "\r\n";
}

std::string number(double value) {
    std::string out;
    json::appendNumber(out, value);
    return out;
}

Result<void> begin(ExportCursor& c) {
    auto opened = openArchiveForReading(c.file);
    if (!opened) return std::unexpected(opened.error());
    // The statements below are prepared on this connection; the cursor declares it ahead of them,
    // so it is destroyed after them.
    c.db = std::make_unique<sqlite::Database>(std::move(*opened));
    // Every piece is read from the same moment of the file, however long the peer takes.
    if (auto begun = c.db->exec("BEGIN"); !begun) return begun;
    auto shoes = c.db->prepare(exportShoesSql);
    if (!shoes) return std::unexpected(shoes.error());
    c.shoes.emplace(std::move(*shoes));
    auto predictions = prepareShoePredictions(*c.db);
    if (!predictions) return std::unexpected(predictions.error());
    c.predictions.emplace(std::move(*predictions));
    c.begun = true;
    return {};
}

// A successful result without a value means the shoes have run out. The shoe statement stays on
// its row while the second statement reads the predictions.
Result<std::optional<ArchivedShoe>> nextShoe(ExportCursor& c) {
    auto row = c.shoes->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<ArchivedShoe>();
    ArchivedShoe shoe{c.shoes->integer(0), c.shoes->text(1), c.shoes->text(2), c.shoes->text(3), {}};
    auto predictions = predictionsOf(*c.predictions, shoe.shoe);
    if (!predictions) return std::unexpected(predictions.error());
    shoe.predictions = std::move(*predictions);
    return std::optional<ArchivedShoe>(std::move(shoe));
}

} // namespace

// The term position = 0 is 1 for the overall pick and 0 for the rest, so positions 0, 1, 2 come
// out as 1, 2, 0.
Result<sqlite::Statement> prepareShoePredictions(sqlite::Database& db) {
    // The overall pick sits at position 0 of its turn; it is listed after the strategies.
    return db.prepare("SELECT turn, strategy, player, predicted, actual, correct"
                      " FROM predictions WHERE shoe = ?1 ORDER BY turn, position = 0, position");
}

Result<std::vector<ExportedPrediction>> predictionsOf(sqlite::Statement& rows, std::int64_t shoe) {
    std::vector<ExportedPrediction> out;
    rows.bind(1, shoe);
    Result<bool> row;
    while ((row = rows.step()) && *row)
        out.push_back({rows.integer(0), {rows.text(1), rows.real(2), rows.text(3), rows.integer(5) != 0}, rows.text(4)});
    // Reset before the error check, so that the statement can be bound to the next shoe; the error
    // itself is still held in row.
    rows.reset();
    if (!row) return std::unexpected(row.error());
    return out;
}

void appendCsvShoe(std::string& out, const ArchivedShoe& shoe) {
    const std::string id = std::to_string(shoe.shoe);
    // The temporary strings live until the full call expression ends, which the views in the list
    // rely on. A shoe with no predictions gives no line.
    for (const auto& p : shoe.predictions)
        appendCsvLine(out, {id, shoe.started, shoe.source, std::to_string(p.turn), p.prediction.strategy,
                            number(p.prediction.player), p.prediction.predicted, p.actual,
                            p.prediction.correct ? "true" : "false"});
}

Result<void> appendJsonShoe(std::string& out, const ArchivedShoe& shoe) {
    json::Writer w;
    w.beginObject();
    w.key("shoe").value(shoe.shoe);
    w.key("started").value(shoe.started);
    w.key("source").value(shoe.source);
    w.key("outcomes").value(shoe.outcomes);
    w.key("predictions").beginArray();
    for (const auto& p : shoe.predictions) {
        w.beginObject();
        w.key("turn").value(p.turn);
        w.key("strategy").value(p.prediction.strategy);
        w.key("player").value(p.prediction.player);
        w.key("predicted").value(p.prediction.predicted);
        w.key("actual").value(p.actual);
        w.key("correct").value(p.prediction.correct);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    // Text is added to out only past this check, so a failure leaves out unchanged.
    if (!w.ok()) return fail("the archive holds a number that JSON cannot carry");
    out += w.text();
    return {};
}

Result<std::unique_ptr<ExportCursor>> startExport(ExportFormat format) {
    auto file = openPath();
    if (file.empty()) return fail("the archive is off");
    auto cursor = std::make_unique<ExportCursor>();
    cursor->format = format;
    cursor->file = std::move(file);
    return cursor;
}

namespace {

Result<std::string> readPiece(ExportCursor& c, std::size_t size) {
    std::string out;
    if (c.finished) return out;
    if (!c.begun) {
        if (auto begun = begin(c); !begun) return std::unexpected(begun.error());
        if (c.format == ExportFormat::Csv)
            appendCsvLine(out, {"shoe", "started", "source", "turn", "strategy", "player_probability", "predicted",
                                "actual", "correct"});
        else
            out += '[';
    }
    // The size is checked between shoes, so no shoe is split and a piece may run over: at size
    // 100, 90 bytes and then a shoe of 50 give 140. It must be above 0, or no shoe is read and a
    // piece can be empty before the end.
    while (out.size() < size) {
        auto shoe = nextShoe(c);
        if (!shoe) return std::unexpected(shoe.error());
        if (!*shoe) {
            if (c.format == ExportFormat::Json) out += "]\n";
            c.finished = true;
            (void)c.db->exec("COMMIT");
            break;
        }
        if (c.format == ExportFormat::Csv) {
            appendCsvShoe(out, **shoe);
            continue;
        }
        // The flag sits in the cursor because the array spans pieces: a later piece may open with
        // the comma.
        if (!c.first) out += ',';
        c.first = false;
        if (auto added = appendJsonShoe(out, **shoe); !added) return std::unexpected(added.error());
    }
    return out;
}

} // namespace

Result<std::string> nextExportPiece(ExportCursor& c, std::size_t size) {
    auto piece = readPiece(c, size);
    // The peer sees the body cut short; the archive itself goes off when what failed was the file.
    if (!piece && c.db) noteReadFailure(c.file, *c.db, piece.error());
    return piece;
}

} // namespace orvane::archive
