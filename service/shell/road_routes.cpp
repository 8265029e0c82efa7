#include "road_routes.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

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
    <meta http-equiv="refresh" content="3">
    <title>Real-time Data</title>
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

void tablePageHandler(http::ResponseWriter& w, const http::Request&) {
    std::lock_guard lock(road::mu);
    std::string page = renderTablePage(*road::svgDataList());
    w.header().set("Content-Type", "text/html; charset=utf-8");
    w.writeHeader(200);
    (void)w.write(page);
}

bool hasApiKey(const http::Request& req) {
    return !config().apiKey.empty() && text::constantTimeEquals(req.headers.value("X-API-Key"), config().apiKey);
}

void svgDataHandler(http::ResponseWriter& w, const http::Request& req) {
    std::lock_guard lock(road::mu);
    log::printf("API 접근: %s | Method: %s | IP: %s | User-Agent: %s", req.path, req.method, req.remoteAddr,
                req.headers.value("User-Agent"));
    if (!hasApiKey(req)) {
        log::printf("[AUTH] SVG 데이터 API 키 검증 실패 - Method: %s, Path: %s, IP: %s", req.method, req.path,
                    req.remoteAddr);
        http::writePlainError(w, 401, "Unauthorized");
        return;
    }
    w.header().set("Content-Type", "application/json");
    w.writeHeader(200);
    (void)w.write(road::toJson(*road::svgDataList()) + "\n");
}

} // namespace orvane::shell
