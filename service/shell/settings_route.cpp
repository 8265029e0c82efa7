/*
 * Serves keyed HTTP reads and writes of one setting at a time. settingsHandler takes the member's
 * name from the path, passes "tables" on to tablesSettingHandler, and takes the others through key
 * check, known name, method, body, value, store and answer, in that order. The tables mode has its
 * own handler because it also lives in memory, which is updated after the file. Both PUT paths
 * hold changeMu from the store to the answer, while body and value checks run before it is taken.
 * A refusal answers and returns at once, so no later step runs.
 */
#include "settings_route.hpp"

#include "road_routes.hpp"

#include "base/log.hpp"
#include "reader/reader.hpp"
#include "reader/tables.hpp"
#include "settings/setting_members.hpp"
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

void writeMember(http::ResponseWriter& w, const std::string& member, const nlohmann::json& value) {
    w.header().set("Content-Type", "application/json");
    w.header().set("Cache-Control", "no-store");
    w.writeHeader(200);
    (void)w.write(nlohmann::json{{member, value}}.dump() + "\n");
}

// Expects a value that checkMemberValue has accepted, since get<std::string>() throws on any other
// type. A start page goes through its own store function, which also keeps the list of recent
// ones.
std::expected<void, std::string> storeMember(const std::string& member, const nlohmann::json& value) {
    if (member == "startUrl") return settings::storeStartUrl(value.get<std::string>());
    if (member == "browserPath" && value.get<std::string>().empty()) {
        // Written as absent rather than empty, so that older versions search the usual places too.
        return settings::storeSettingValue(member, nullptr);
    }
    return settings::storeSettingValue(member, value);
}

} // namespace

void settingsHandler(http::ResponseWriter& w, const http::Request& req) {
    constexpr std::string_view prefix = "/api/settings/";
    // The path must be at least as long as the prefix, or substr throws. "/api/settings/theme"
    // gives "theme"; "/api/settings/" gives an empty name, which ends in 404.
    const std::string member = req.path.substr(prefix.size());
    if (member == "tables") return tablesSettingHandler(w, req);
    if (!allowRoadRequest(w, req, "설정")) return;
    if (!settings::isEditableMember(member)) return http::writePlainError(w, 404, "No such setting");
    if (req.method == "GET") {
        auto value = settings::currentMemberValue(member);
        if (!value) {
            log::printf("[SETTINGS] 설정을 읽을 수 없습니다: %s", value.error());
            return http::writePlainError(w, 500, "The settings file cannot be read");
        }
        return writeMember(w, member, *value);
    }
    if (req.method != "PUT") {
        w.header().set("Allow", "GET, PUT");
        return http::writePlainError(w, 405, "Method not allowed");
    }
    // With exceptions off, text that is no JSON becomes a discarded value, which is no object and
    // so gets the same 400.
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.size() != 1 || !body.contains(member))
        return http::writePlainError(w, 400, "The body must be {\"" + member + "\": <value>}");
    auto value = settings::checkMemberValue(member, body[member]);
    if (!value) return http::writePlainError(w, 400, "Refused: " + value.error());

    std::lock_guard lock(changeMu);
    if (auto stored = storeMember(member, *value); !stored) {
        log::printf("[SETTINGS] 설정을 저장할 수 없습니다 (%s): %s", member, stored.error());
        return http::writePlainError(w, 500, "The settings file cannot be written");
    }
    log::printf("[SETTINGS] 설정 변경: %s", member);
    // An emptied start page is stored too, but there is nowhere to send the browser.
    if (member == "startUrl" && !value->get<std::string>().empty()) reader::sendBrowserTo(value->get<std::string>());
    writeMember(w, member, *value);
}

void tablesSettingHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!allowRoadRequest(w, req, "테이블 설정")) return;
    if (req.method == "GET") return writeMode(w, road::tablesMode());
    if (req.method != "PUT") {
        w.header().set("Allow", "GET, PUT");
        return http::writePlainError(w, 405, "Method not allowed");
    }
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    // The type is tested last and before get, which would throw on a number or an object.
    const bool oneText = body.is_object() && body.size() == 1 && body.contains("tables") && body["tables"].is_string();
    const auto mode = oneText ? road::parseMode(body["tables"].get<std::string>()) : std::nullopt;
    if (!mode) return http::writePlainError(w, 400, "The body must be {\"tables\":\"newest\"} or {\"tables\":\"all\"}");

    std::lock_guard lock(changeMu);
    // The file goes first: if it cannot be written, the mode in memory stays as it was.
    if (auto stored = settings::storeSetting("tables", std::string(road::modeName(*mode))); !stored) {
        log::printf("[SETTINGS] 테이블 설정을 저장할 수 없습니다: %s", stored.error());
        return http::writePlainError(w, 500, "The settings file cannot be written");
    }
    // Compared before the mode is set; afterwards the two would be equal and no change would be
    // logged.
    if (*mode != road::tablesMode()) log::printf("[SETTINGS] 테이블 읽기: %s", std::string(road::modeName(*mode)));
    road::setTablesMode(*mode);
    writeMode(w, *mode);
}

} // namespace orvane::shell
