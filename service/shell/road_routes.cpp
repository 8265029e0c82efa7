#include "road_routes.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "base/peer_address.hpp"
#include "base/refusal_log.hpp"
#include "base/text.hpp"

#include "reader/tables.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace orvane::shell {

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&#34;"; break;
        case '\'': out += "&#39;"; break;
        case '\0': out += "\xEF\xBF\xBD"; break;
        default: out += c;
        }
    }
    return out;
}

std::string renderTablePage(const road::Road& road) {
    std::string page = R"(<!DOCTYPE html>
<html>
<head>
    <meta charset="utf-8">
    <noscript><meta http-equiv="refresh" content="3"></noscript>
    <title>Real-time Data</title>
    <script>
    // With scripts the page follows the service's push channel: at each change of the table it takes
    // the page again and puts its table in place of the one shown. Without the channel (a service
    // restarting, one past its subscribers) it reloads itself every 3 seconds, as without scripts.
    (function () {
        var reloadLater = function () { setTimeout(function () { location.reload(); }, 3000); };
        if (!window.WebSocket || !window.fetch || !window.DOMParser) return reloadLater();
        var refresh = function () {
            fetch(location.pathname + location.search, {cache: "no-store"}).then(function (reply) { return reply.text(); })
                .then(function (text) {
                    var fresh = new DOMParser().parseFromString(text, "text/html").querySelector("table");
                    var shown = document.querySelector("table");
                    if (fresh && shown) shown.replaceWith(fresh);
                }).catch(function () {});
        };
        var scheme = location.protocol === "https:" ? "wss://" : "ws://";
        var live = new WebSocket(scheme + location.host + "/api/live?view=page");
        live.onmessage = refresh;
        live.onclose = reloadLater;
    })();
    </script>
</head>
<body>
    <h2>Real-time Data</h2>
    <table border="1" align="center">
        <tr><th>Data-X</th><th>Data-Y</th><th>Type</th><th>Text</th></tr>
)";
    for (const auto& r : road) {
        page += "        <tr><td>" + htmlEscape(r.DataX) + "</td><td>" + htmlEscape(r.DataY) + "</td><td>" +
                htmlEscape(r.Type) + "</td><td>" + htmlEscape(r.Text) + "</td></tr>\n";
    }
    page += "    </table>\n</body>\n</html>\n";
    return page;
}

namespace {

// The road's two wire forms, encoded once per stored road and shared by every reply until it changes.
struct WireForms {
    road::RoadSnapshot road;
    std::shared_ptr<const std::string> json; // with its closing line feed
    std::shared_ptr<const std::string> page;
};

std::shared_ptr<const WireForms> wireForms(const road::Table& table) {
    static std::mutex mutex;
    static std::unordered_map<std::uint64_t, std::shared_ptr<const WireForms>> cached; // by table; guarded by mutex
    road::RoadSnapshot current = road::publishedRoad(table);
    std::lock_guard lock(mutex);
    auto& slot = cached[table.serial];
    if (!slot || slot->road != current) {
        slot = std::make_shared<const WireForms>(
            WireForms{current, std::make_shared<const std::string>(road::toJson(*current) + "\n"),
                      std::make_shared<const std::string>(renderTablePage(*current))});
    }
    auto forms = slot;
    // Tables come and go: the forms of those gone are not kept for ever.
    if (cached.size() > 4 * road::maxTables) std::erase_if(cached, [&](const auto& e) { return e.second != forms; });
    return forms;
}

} // namespace

// Neither route takes the road lock: the published road is a finished list that is never changed in
// place, so a slow peer or a long prediction computation holds up no one.
void tablePageHandler(http::ResponseWriter& w, const http::Request& req) {
    // HEAD arrives here as GET. Anything else (TRACE, made-up or lower-case methods) is no request
    // for a page.
    if (req.method != "GET") {
        w.header().set("Allow", "GET, HEAD");
        return http::writePlainError(w, 405, "Method not allowed");
    }
    auto table = requestedTableOrReply(w, req);
    if (!table) return;
    auto forms = wireForms(*table);
    w.header().set("Content-Type", "text/html; charset=utf-8");
    w.writeHeader(200);
    (void)w.writeShared(forms->page);
}

road::TablePtr requestedTableOrReply(http::ResponseWriter& w, const http::Request& req) {
    auto wanted = road::requestedTable(req);
    if (wanted.invalid) http::writePlainError(w, 400, "The query cannot be read");
    else if (!wanted.table) http::writePlainError(w, 404, "No table has this id");
    return wanted.table;
}

void tablesHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!allowRoadRequest(w, req, "테이블 목록")) return;
    if (req.method != "GET") return http::writePlainError(w, 405, "Method not allowed");
    w.header().set("Content-Type", "application/json");
    w.header().set("Cache-Control", "no-store");
    w.writeHeader(200);
    (void)w.write(road::tablesJson(road::listTables()) + "\n");
}

namespace {

// Keyed road requests come once a second from each dashboard, and as fast as the network allows from
// a peer that floods: one access line per address and second, and the count of those left out.
struct KeyedAccess {
    bool write = false;
    std::int64_t leftOut = 0; // in earlier seconds, not yet written
};

KeyedAccess admitKeyedAccess(const std::string& host) {
    struct Seen {
        std::int64_t second;
        std::int64_t leftOut;
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Seen> seen; // guarded by mutex
    auto second = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    std::lock_guard lock(mutex);
    // Many addresses cannot grow the table without bound: those quiet for a while are forgotten.
    if (seen.size() > 4096) std::erase_if(seen, [second](const auto& e) { return e.second.second + 2 < second; });
    auto [it, fresh] = seen.try_emplace(host, Seen{second, 0});
    if (fresh) return {true, 0};
    if (it->second.second == second) {
        ++it->second.leftOut;
        return {false, 0};
    }
    KeyedAccess decision{true, it->second.leftOut};
    it->second = Seen{second, 0};
    return decision;
}

} // namespace

bool allowRoadRequest(http::ResponseWriter& w, const http::Request& req, std::string_view what) {
    bool keyed = hasApiKey(req);
    if (keyed) {
        auto access = admitKeyedAccess(http::peerHost(req.remoteAddr));
        if (access.leftOut > 0)
            log::printf("API 접근 %d건 생략 - IP: %s", access.leftOut, http::peerHost(req.remoteAddr));
        if (access.write)
            log::printf("API 접근: %s | Method: %s | IP: %s | User-Agent: %s", req.path, req.method, req.remoteAddr,
                        req.headers.value("User-Agent"));
        return true;
    }
    // The access line of a refused request counts against the refusal budget, so that a flood of them
    // cannot fill the log through it.
    log::refusal("API 접근: %s | Method: %s | IP: %s | User-Agent: %s", req.path, req.method, req.remoteAddr,
                 req.headers.value("User-Agent"));
    log::refusal("[AUTH] %s API 키 검증 실패 - Method: %s, Path: %s, IP: %s", what, req.method, req.path,
                 req.remoteAddr);
    http::writePlainError(w, 401, "Unauthorized");
    return false;
}

void svgDataHandler(http::ResponseWriter& w, const http::Request& req) {
    if (!allowRoadRequest(w, req, "SVG 데이터")) return;
    auto table = requestedTableOrReply(w, req);
    if (!table) return;
    auto forms = wireForms(*table);
    w.header().set("Content-Type", "application/json");
    w.writeHeader(200);
    (void)w.writeShared(forms->json);
}

} // namespace orvane::shell
