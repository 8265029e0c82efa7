#include "archive_routes.hpp"

#include "road_routes.hpp"

#include "archive/archive.hpp"
#include "archive/export.hpp"
#include "archive/stats.hpp"
#include "base/log.hpp"
#include "base/refusal_log.hpp"

#include <boost/url/parse.hpp>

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

// The checks both routes share; false when a reply was written.
bool admitted(http::ResponseWriter& w, const http::Request& req, const char* area) {
    if (req.method != "GET") {
        http::writePlainError(w, 405, "Method not allowed");
        return false;
    }
    if (!hasApiKey(req)) {
        log::refusal("[AUTH] %s API 키 검증 실패 - Method: %s, Path: %s, IP: %s", area, req.method, req.path,
                     req.remoteAddr);
        http::writePlainError(w, 401, "Unauthorized");
        return false;
    }
    if (!archive::archiveIsOn()) {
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

} // namespace

void statsHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!admitted(w, req, "Stats")) return;
    auto shoe = queryParameter(req, "shoe");
    if (!shoe.valid || (shoe.value && *shoe.value != "current")) {
        http::writePlainError(w, 400, "shoe must be \"current\"");
        return;
    }
    auto stats = archive::readStatistics(shoe.value.has_value());
    if (!stats) return readFailed(w, stats.error());
    writeBody(w, "application/json", archive::encodeStatistics(*stats));
}

void exportHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!admitted(w, req, "Export")) return;
    auto format = queryParameter(req, "format");
    const std::string name = format.value.value_or("csv");
    if (!format.valid || (name != "csv" && name != "json")) {
        http::writePlainError(w, 400, "format must be \"csv\" or \"json\"");
        return;
    }
    auto shoes = archive::readArchivedShoes();
    if (!shoes) return readFailed(w, shoes.error());
    if (name == "json") {
        auto body = archive::encodeJson(*shoes);
        if (body.empty()) return readFailed(w, Error{"the archive holds a number that JSON cannot carry"});
        return writeBody(w, "application/json", body);
    }
    w.header().set("Content-Disposition", "attachment; filename=\"orvane-archive.csv\"");
    writeBody(w, "text/csv; charset=utf-8", archive::encodeCsv(*shoes));
}

} // namespace orvane::shell
