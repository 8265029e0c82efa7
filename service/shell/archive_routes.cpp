#include "archive_routes.hpp"

#include "road_routes.hpp"

#include "archive/archive.hpp"
#include "archive/export.hpp"
#include "archive/shoes.hpp"
#include "archive/stats.hpp"
#include "reader/tables.hpp"
#include "base/log.hpp"
#include "base/refusal_log.hpp"
#include "base/text.hpp"

#include <boost/url/parse.hpp>

#include <atomic>
#include <cctype>
#include <memory>
#include <optional>

namespace orvane::shell {

namespace {

struct Query {
    bool valid = true;
    std::optional<std::string> value;
};

// The decoded value of one query parameter of the request target.
Query queryParameter(const http::Request& req, std::string_view name) {
    auto url = boost::urls::parse_origin_form(req.target);
    if (!url) return {false, {}};
    auto params = url->params();
    auto it = params.find(name);
    if (it == params.end()) return {};
    return {true, std::string((*it).value)};
}

// Exports at once at most: each holds a read transaction and a connection's worth of memory.
constexpr int maxExports = 2;
std::atomic<int> exportsRunning{0};

// Held by an export from its start until its last piece was sent or it was abandoned.
struct ExportSlot {
    ExportSlot() = default;
    ExportSlot(const ExportSlot&) = delete;
    ExportSlot& operator=(const ExportSlot&) = delete;
    ~ExportSlot() { exportsRunning.fetch_sub(1); }
};

std::shared_ptr<ExportSlot> takeExportSlot() {
    int running = exportsRunning.load();
    do
        if (running >= maxExports) return nullptr;
    while (!exportsRunning.compare_exchange_weak(running, running + 1));
    return std::make_shared<ExportSlot>();
}

// The checks both routes share; false when a reply was written.
bool admitted(http::ResponseWriter& w, const http::Request& req, const char* area, bool needsArchive,
              std::string_view method = "GET") {
    if (req.method != method) {
        http::writePlainError(w, 405, "Method not allowed");
        return false;
    }
    if (!hasApiKey(req)) {
        log::refusal("[AUTH] %s API 키 검증 실패 - Method: %s, Path: %s, IP: %s", area, req.method, req.path,
                     req.remoteAddr);
        http::writePlainError(w, 401, "Unauthorized");
        return false;
    }
    if (needsArchive && !archive::archiveIsOn()) {
        http::writePlainError(w, 503, "The archive is off");
        return false;
    }
    return true;
}

void writeBody(http::ResponseWriter& w, const char* contentType, const std::string& body) {
    w.header().set("Content-Type", contentType);
    w.writeHeader(200);
    (void)w.write(body);
}

void readFailed(http::ResponseWriter& w, const Error& error) {
    log::printf("[ARCHIVE] Reading the archive failed: %v", error);
    http::writePlainError(w, 500, "Internal server error");
}

// A whole number from `low` to `high` in a query parameter, the parameter's default when it is absent;
// none (a reply written) when it is not one.
std::optional<std::int64_t> boundedParameter(http::ResponseWriter& w, const http::Request& req, std::string_view name,
                                             std::int64_t fallback, std::int64_t low, std::int64_t high) {
    auto given = queryParameter(req, name);
    std::optional<std::int64_t> number = given.value ? text::parseInt64(*given.value) : fallback;
    if (given.valid && number && *number >= low && *number <= high) return number;
    http::writePlainError(w, 400,
                          std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                              std::to_string(high));
    return std::nullopt;
}

// A day parameter as "YYYY-MM-DD"; false (a reply written) when it is something else.
bool dayParameter(http::ResponseWriter& w, const http::Request& req, std::string_view name,
                  std::optional<std::string>& day) {
    auto given = queryParameter(req, name);
    if (given.valid && (!given.value || archive::isDay(*given.value))) {
        day = given.value;
        return true;
    }
    http::writePlainError(w, 400, std::string(name) + " must be a day as YYYY-MM-DD");
    return false;
}

} // namespace

void shoesHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!admitted(w, req, "Shoes", true)) return;
    archive::ShoeQuery query;
    // A page past the last is answered empty; a number this high only guards the offset's range.
    auto page = boundedParameter(w, req, "page", 1, 1, 1'000'000'000);
    if (!page) return;
    auto perPage = boundedParameter(w, req, "perPage", archive::defaultShoesPerPage, 1, archive::maxShoesPerPage);
    if (!perPage) return;
    query.page = *page;
    query.perPage = *perPage;
    if (!dayParameter(w, req, "from", query.fromDay) || !dayParameter(w, req, "to", query.toDay)) return;
    auto table = queryParameter(req, "table");
    if (!table.valid) {
        http::writePlainError(w, 400, "table cannot be read");
        return;
    }
    query.table = table.value;
    auto shoes = archive::listShoes(query);
    if (!shoes) return readFailed(w, shoes.error());
    writeBody(w, "application/json", archive::encodeShoePage(*shoes));
}

void shoeHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!admitted(w, req, "Shoes", true)) return;
    constexpr std::string_view prefix = "/api/shoes/";
    const std::string_view rest = std::string_view(req.path).substr(prefix.size());
    const auto id = text::parseInt64(rest);
    if (!id || *id < 1 || !std::isdigit(static_cast<unsigned char>(rest.front()))) {
        http::writePlainError(w, 400, "A shoe's id is a whole number from 1");
        return;
    }
    auto shoe = archive::readShoe(*id);
    if (!shoe) return readFailed(w, shoe.error());
    if (!*shoe) {
        http::writePlainError(w, 404, "No shoe " + std::to_string(*id) + " in the archive");
        return;
    }
    auto body = archive::encodeShoeDetail(**shoe);
    if (!body) return readFailed(w, body.error());
    writeBody(w, "application/json", *body);
}

void statsHandler(http::ResponseWriter& w, const http::Request& req) {
    // Answered with the archive off too: its "archive" object says so.
    if (!admitted(w, req, "Stats", false)) return;
    auto shoe = queryParameter(req, "shoe");
    if (!shoe.valid || (shoe.value && *shoe.value != "current")) {
        http::writePlainError(w, 400, "shoe must be \"current\"");
        return;
    }
    const bool named = queryParameter(req, "table").value.has_value();
    archive::StatsScope scope;
    if (named || shoe.value) {
        auto table = requestedTableOrReply(w, req);
        if (!table) return;
        scope.tableKey = table->serial;
        scope.currentShoeOnly = shoe.value.has_value();
        // The table read window after window is kept under its window's address, as it is named.
        if (named) scope.table = road::tableIdOf(*table);
    }
    auto stats = archive::readStatistics(scope);
    if (!stats) return readFailed(w, stats.error());
    writeBody(w, "application/json", archive::encodeStatistics(*stats));
}

void clearArchiveHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!admitted(w, req, "Clear", true, "POST")) return;
    // The archive logs the clear and its failure.
    if (auto cleared = archive::clearArchive(); !cleared) {
        http::writePlainError(w, 500, "Clearing the archive failed: " + cleared.error().message);
        return;
    }
    writeBody(w, "application/json", R"({"cleared":true})");
}

void exportHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!admitted(w, req, "Export", true)) return;
    auto format = queryParameter(req, "format");
    const std::string name = format.value.value_or("csv");
    if (!format.valid || (name != "csv" && name != "json")) {
        http::writePlainError(w, 400, "format must be \"csv\" or \"json\"");
        return;
    }
    // The export holds every table's shoes (each line names its source); a table asked for is refused
    // rather than ignored, so no one takes the whole archive for one table's.
    if (queryParameter(req, "table").value) {
        http::writePlainError(w, 400, "the export holds every table; table is not accepted here");
        return;
    }
    auto slot = takeExportSlot();
    if (!slot) {
        w.header().set("Retry-After", "10");
        http::writePlainError(w, 503, "Two exports are running; try again later");
        return;
    }
    auto cursor = archive::startExport(name == "json" ? archive::ExportFormat::Json : archive::ExportFormat::Csv);
    if (!cursor) return readFailed(w, cursor.error());
    if (name == "json") {
        w.header().set("Content-Type", "application/json");
    } else {
        w.header().set("Content-Type", "text/csv; charset=utf-8");
        w.header().set("Content-Disposition", "attachment; filename=\"orvane-archive.csv\"");
    }
    w.writeHeader(200);
    std::shared_ptr<archive::ExportCursor> shared = std::move(*cursor);
    (void)w.writeStream([shared, slot]() -> Result<std::string> {
        auto piece = archive::nextExportPiece(*shared);
        if (!piece) log::printf("[ARCHIVE] Reading the archive failed: %v", piece.error());
        return piece;
    });
}

} // namespace orvane::shell
