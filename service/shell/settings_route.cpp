#include "settings_route.hpp"

#include "road_routes.hpp"

#include "base/log.hpp"
#include "reader/tables.hpp"
#include "settings/settings.hpp"

#include <nlohmann/json.hpp>

#include <mutex>

namespace orvane::shell {

namespace {

// One change at a time, so that the file and the mode in memory end up saying the same.
std::mutex changeMu;

void writeMode(http::ResponseWriter& w, road::TablesMode mode) {
    w.header().set("Content-Type", "application/json");
    w.header().set("Cache-Control", "no-store");
    w.writeHeader(200);
    (void)w.write("{\"tables\":\"" + std::string(road::modeName(mode)) + "\"}\n");
}

} // namespace

void tablesSettingHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!allowRoadRequest(w, req, "테이블 설정")) return;
    if (req.method == "GET") return writeMode(w, road::tablesMode());
    if (req.method != "PUT") {
        w.header().set("Allow", "GET, PUT");
        return http::writePlainError(w, 405, "Method not allowed");
    }
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    const bool oneText = body.is_object() && body.size() == 1 && body.contains("tables") && body["tables"].is_string();
    const auto mode = oneText ? road::parseMode(body["tables"].get<std::string>()) : std::nullopt;
    if (!mode) return http::writePlainError(w, 400, "The body must be {\"tables\":\"newest\"} or {\"tables\":\"all\"}");

    std::lock_guard lock(changeMu);
    if (auto stored = settings::storeSetting("tables", std::string(road::modeName(*mode))); !stored) {
        log::printf("[SETTINGS] 테이블 설정을 저장할 수 없습니다: %s", stored.error());
        return http::writePlainError(w, 500, "The settings file cannot be written");
    }
    if (*mode != road::tablesMode()) log::printf("[SETTINGS] 테이블 읽기: %s", std::string(road::modeName(*mode)));
    road::setTablesMode(*mode);
    writeMode(w, *mode);
}

} // namespace orvane::shell
