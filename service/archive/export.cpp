#include "export.hpp"

#include "base/json_writer.hpp"
#include "reading.hpp"

namespace orvane::archive {

namespace {

constexpr const char* shoesSql = "SELECT id, started, source, outcomes FROM shoes ORDER BY id";
// The overall pick sits at position 0 of its turn; it is listed after the strategies.
constexpr const char* predictionsSql = "SELECT shoe, turn, strategy, player, predicted, actual, correct"
                                       " FROM predictions ORDER BY shoe, turn, position = 0, position";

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

} // namespace

Result<std::vector<ArchivedShoe>> readArchivedShoes() {
    std::vector<ArchivedShoe> shoes;
    auto query = [&](sqlite::Database& db) -> Result<void> {
        auto shoeRows = db.prepare(shoesSql);
        if (!shoeRows) return std::unexpected(shoeRows.error());
        Result<bool> row;
        while ((row = shoeRows->step()) && *row)
            shoes.push_back({shoeRows->integer(0), shoeRows->text(1), shoeRows->text(2), shoeRows->text(3), {}});
        if (!row) return std::unexpected(row.error());

        auto rows = db.prepare(predictionsSql);
        if (!rows) return std::unexpected(rows.error());
        auto shoe = shoes.begin();
        while ((row = rows->step()) && *row) {
            while (shoe != shoes.end() && shoe->shoe < rows->integer(0))
                ++shoe;
            if (shoe == shoes.end()) break;
            shoe->predictions.push_back({rows->integer(1),
                                         {rows->text(2), rows->real(3), rows->text(4), rows->integer(6) != 0},
                                         rows->text(5)});
        }
        if (!row) return std::unexpected(row.error());
        return {};
    };
    auto read = withReadConnection([&](sqlite::Database& db) { return readTransaction(db, query); });
    if (!read) return std::unexpected(read.error());
    return shoes;
}

std::string encodeCsv(const std::vector<ArchivedShoe>& shoes) {
    std::string out;
    appendCsvLine(
        out, {"shoe", "started", "source", "turn", "strategy", "player_probability", "predicted", "actual", "correct"});
    for (const auto& shoe : shoes) {
        const std::string id = std::to_string(shoe.shoe);
        for (const auto& p : shoe.predictions) {
            appendCsvLine(out, {id, shoe.started, shoe.source, std::to_string(p.turn), p.prediction.strategy,
                                number(p.prediction.player), p.prediction.predicted, p.actual,
                                p.prediction.correct ? "true" : "false"});
        }
    }
    return out;
}

std::string encodeJson(const std::vector<ArchivedShoe>& shoes) {
    json::Writer w;
    w.beginArray();
    for (const auto& shoe : shoes) {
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
    }
    w.endArray();
    if (!w.ok()) return {};
    return w.take() + "\n";
}

} // namespace orvane::archive
