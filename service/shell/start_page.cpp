/*
 * Serves the page on which a user picks the first start address, and handles the request that
 * saves it. startPageHandler reads the settings and passes the recent sites to renderStartPage,
 * whose inline script posts the chosen address to startChoiceHandler. That handler vets the
 * sender, then the body, then the address, and only then stores it and tries to move the browser.
 * Its answer tells the script whether the page still has to navigate by itself. The choice can be
 * made here once; afterwards the handler answers 409.
 */
#include "start_page.hpp"

#include "host_check.hpp"
#include "lifecycle.hpp"
#include "road_routes.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "reader/reader.hpp"
#include "settings/setting_members.hpp"
#include "settings/settings.hpp"

#include <nlohmann/json.hpp>

#include <mutex>

namespace orvane::shell {

// The two constants are declared separately, so a change to just one stops the build here.
static_assert(ownStartPagePort == servicePort, "the browser's own start page is on the service's port");

namespace {

// Makes loading the settings, testing startUrlChosen and storing the address one step within
// startChoiceHandler. Without it, two requests at once could both find nothing chosen and the
// later would overwrite the earlier; with it, the second gets 409.
std::mutex choiceMu;

// Used both for the peer address and for the Host header. An empty value is refused before
// hostAllowed is asked, so a request without a usable Host does not pass.
bool isLoopbackName(std::string_view host) { return !host.empty() && hostAllowed(host, {}); }

// Call this before writeHeader, since headers set after the status is sent would not reach the
// browser. The page lists sites used before, hence no-store.
void writeSecurityHeaders(http::ResponseWriter& w) {
    w.header().set("Cache-Control", "no-store");
    w.header().set("X-Content-Type-Options", "nosniff");
    w.header().set("X-Frame-Options", "DENY");
    w.header().set("Referrer-Policy", "no-referrer");
    // The page keeps its style and script inline, so both need 'unsafe-inline', and its fetch to
    // /api/start needs connect-src 'self'. The form is never submitted natively, so form-action
    // can stay 'none'. Anything else added to the page, such as an image or a web font, is blocked
    // until it is allowed here.
    w.header().set("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; connect-src 'self'; "
                   "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
}

// Why a request may not choose the start page; empty when it may. The page holds no key, so what
// stands in for one is that only a page of this very origin, in a browser on this machine, can send
// such a request: another site's page carries its own Origin (and Sec-Fetch-Site "cross-site"), a page
// under a rebound name carries a Host that is not a loopback name, and a form cannot send JSON.
std::string refusalReason(const http::Request& req) {
    // The first failed check decides the reason, which goes to the log; the client gets one fixed
    // text for all of them.
    if (!isLoopbackName(req.remoteAddr)) return "not from this machine";
    const std::string host = req.headers.value("Host");
    if (!isLoopbackName(host)) return "Host is not a loopback name";
    // This has to come after the Host check: Origin is compared with Host, and under a rebound
    // name the two would agree with each other.
    if (!fromOwnOrigin(req)) return "Origin is not the start page's";
    // A browser that does not send this header is not refused for that; the Origin check has
    // already been passed.
    if (auto site = req.headers.get("Sec-Fetch-Site"); site && *site != "same-origin") return "not same-origin";
    auto type = req.headers.value("Content-Type");
    // The semicolon in the prefix admits parameters, as in "application/json; charset=utf-8", but
    // keeps out longer type names such as "application/jsonp".
    if (type != "application/json" && !type.starts_with("application/json;")) return "not JSON";
    return {};
}

} // namespace

// The sites keep the order they are given in. Each is escaped twice, once for the attribute and
// once for the visible text, because a quote or a bracket in an address could otherwise end the
// attribute or open a tag. The script reads the address back from data-url, where the browser has
// already undone the escaping.
std::string renderStartPage(const std::vector<std::string>& recentSites) {
    std::string recent;
    for (const auto& site : recentSites)
        recent += "      <li><button type=\"button\" class=\"recent\" data-url=\"" + htmlEscape(site) + "\">" +
                  htmlEscape(site) + "</button></li>\n";
    if (recent.empty()) recent = "      <li class=\"none\">아직 없습니다.</li>\n";
    // A raw literal ends at the first closing parenthesis directly followed by a double quote, so
    // the page text must not contain that pair. The form is marked novalidate, which leaves the
    // verdict on an address to the server, and the script shows the server's refusal through
    // textContent, so it is not parsed as markup. The script navigates by itself only when the
    // answer's "browser" is false.
    return R"(<!DOCTYPE html>
<html lang="ko">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>오르바네 시작</title>
  <style>
    :root { color-scheme: light dark; --bg: #f4f5f7; --card: #ffffff; --text: #1b1f24; --muted: #4a5360;
            --line: #c9ced6; --accent: #1d4ed8; --accent-text: #ffffff; --error: #b42318; }
    @media (prefers-color-scheme: dark) {
      :root { --bg: #14171c; --card: #1e232b; --text: #e8eaed; --muted: #b4bac3; --line: #3a414c;
              --accent: #2f5fd0; --accent-text: #ffffff; --error: #ff8a80; }
    }
    body { margin: 0; background: var(--bg); color: var(--text); word-break: keep-all;
           font: 16px/1.6 "Noto Sans CJK KR", "Noto Sans KR", "Malgun Gothic", sans-serif; }
    main { max-width: 680px; margin: 40px auto; padding: 0 20px; }
    h1 { font-size: 28px; margin: 0 0 8px; }
    h2 { font-size: 18px; margin: 20px 0 8px; }
    section > h2:first-child { margin-top: 0; }
    input::placeholder { color: var(--muted); opacity: 1; }
    section { background: var(--card); border: 1px solid var(--line); border-radius: 10px; padding: 20px 24px; margin-top: 16px; }
    p.lead, .muted { color: var(--muted); }
    label { display: block; font-weight: 600; margin-bottom: 6px; }
    .row { display: flex; gap: 8px; }
    input { flex: 1; font: inherit; padding: 8px 10px; border: 1px solid var(--line); border-radius: 6px;
            background: var(--bg); color: var(--text); }
    button { font: inherit; padding: 8px 16px; border: 0; border-radius: 6px; background: var(--accent);
             color: var(--accent-text); cursor: pointer; }
    button.recent { background: transparent; color: var(--text); border: 1px solid var(--line); padding: 4px 10px;
                    text-align: left; word-break: break-all; }
    ul.sites { list-style: none; padding: 0; margin: 0; display: grid; gap: 6px; }
    #message { min-height: 1.6em; margin: 8px 0 0; }
    #message.error { color: var(--error); }
    ol { padding-left: 22px; margin: 0; }
  </style>
</head>
<body>
<main>
  <h1>오르바네</h1>
  <p class="lead">오르바네는 게임 사이트의 바카라 테이블에서 대길표를 읽어, 여섯 가지 수치 전략의 다음 핸드 예측과
  그 적중률을 대시보드(티브라)에 보여 줍니다. 핸드는 서로 거의 독립이므로 어떤 전략도 하우스 에지를 넘지 못합니다.
  오르바네는 자기 수치가 보여 주지 않은 우위를 말하지 않습니다.</p>
  <section>
    <form id="choose" novalidate>
      <label for="startUrl">게임 사이트 주소</label>
      <div class="row">
        <input id="startUrl" name="startUrl" type="url" placeholder="https://" autocomplete="url" required autofocus>
        <button id="save" type="submit">저장하고 열기</button>
      </div>
      <p id="message" role="status" aria-live="polite"></p>
    </form>
    <h2>이전에 사용한 사이트</h2>
    <ul class="sites">
)" + recent + R"(    </ul>
  </section>
  <section>
    <h2>테이블 여는 방법</h2>
    <ol>
      <li>게임 사이트 주소(http:// 또는 https://로 시작)를 넣고 저장하면 이 창이 그 사이트로 이동합니다.</li>
      <li>사이트에 로그인해 바카라 로비를 엽니다.</li>
      <li>테이블을 고르면 테이블이 새 창에 열리고, 오르바네가 그 창의 대길표를 읽기 시작합니다.</li>
      <li>대시보드에 핸드가 보이면 읽기가 된 것입니다. 주소는 저장되어 다음 시작부터 바로 열립니다.</li>
    </ol>
  </section>
</main>
<script>
(function () {
  var form = document.getElementById('choose');
  var field = document.getElementById('startUrl');
  var message = document.getElementById('message');
  function say(text, isError) { message.textContent = text; message.className = isError ? 'error' : ''; }
  function choose(url) {
    say('저장하는 중…', false);
    fetch('/api/start', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                          body: JSON.stringify({ startUrl: url }) })
      .then(function (reply) {
        return reply.text().then(function (body) {
          if (!reply.ok) { say('저장하지 못했습니다: ' + body.trim(), true); return; }
          var answer = JSON.parse(body);
          say('저장했습니다. 사이트로 이동합니다…', false);
          if (!answer.browser) location.assign(answer.startUrl);
        });
      })
      .catch(function () { say('오르바네에 연결할 수 없습니다.', true); });
  }
  form.addEventListener('submit', function (event) { event.preventDefault(); choose(field.value.trim()); });
  document.querySelectorAll('button.recent').forEach(function (button) {
    button.addEventListener('click', function () { field.value = button.dataset.url; choose(button.dataset.url); });
  });
})();
</script>
</body>
</html>
)";
}

void startPageHandler(http::ResponseWriter& w, const http::Request& req) {
    if (req.method != "GET") {
        w.header().set("Allow", "GET, HEAD");
        return http::writePlainError(w, 405, "Method not allowed");
    }
    // The page lists the sites used before: only for a browser on this machine, under its own name.
    if (!isLoopbackName(req.headers.value("Host"))) return http::writePlainError(w, 421, "Misdirected Request");
    // Unreadable settings do not stop the page: it is shown with an empty list, and the error is
    // reported when the user tries to save.
    auto loaded = settings::loadSettings();
    const auto recent = loaded ? loaded->recentStartUrls : std::vector<std::string>{};
    writeSecurityHeaders(w);
    w.header().set("Content-Type", "text/html; charset=utf-8");
    w.writeHeader(200);
    (void)w.write(renderStartPage(recent));
}

void startChoiceHandler(http::ResponseWriter& w, const http::Request& req) {
    if (req.method != "POST") {
        w.header().set("Allow", "POST");
        return http::writePlainError(w, 405, "Method not allowed");
    }
    // The sender is judged before the body is parsed, so a refused request learns nothing about
    // its body or about the settings.
    if (auto reason = refusalReason(req); !reason.empty()) {
        log::printf("[AUTH] 시작 페이지 저장 거부 (%s) - IP: %s, Origin: %s", reason, req.remoteAddr,
                    req.headers.value("Origin"));
        return http::writePlainError(w, 403, "Only the start page on this machine may choose the start page");
    }
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // and so falls into the 400 below.
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    // The order of the tests matters: body is const, so indexing it is valid only once the member
    // is known to exist. A second member beside startUrl is refused too.
    if (!body.is_object() || body.size() != 1 || !body.contains("startUrl") || !body["startUrl"].is_string())
        return http::writePlainError(w, 400, "The body must be {\"startUrl\": \"<address>\"}");
    auto url = settings::checkStartUrl(body["startUrl"].get<std::string>());
    if (!url) return http::writePlainError(w, 400, "Refused: " + url.error());

    // Taken after the checks that need no settings, so bad requests do not wait for it, and held
    // until the handler returns.
    std::lock_guard lock(choiceMu);
    // Loaded under the lock, so that the test of startUrlChosen sees what an earlier request
    // stored.
    auto loaded = settings::loadSettings();
    if (!loaded) {
        log::printf("[SETTINGS] 설정을 읽을 수 없습니다: %s", loaded.error());
        return http::writePlainError(w, 500, "The settings file cannot be read");
    }
    if (loaded->startUrlChosen)
        return http::writePlainError(w, 409, "A start page is chosen already; change it in the dashboard's settings");
    if (auto stored = settings::storeStartUrl(*url); !stored) {
        log::printf("[SETTINGS] 설정을 저장할 수 없습니다 (startUrl): %s", stored.error());
        return http::writePlainError(w, 500, "The settings file cannot be written");
    }
    log::printf("[SETTINGS] 시작 페이지를 정했습니다: %s", *url);
    // The browser is sent only after the address is stored, so a failed write leaves the user on
    // the page with the error. A false result is not an error: the address stays stored and the
    // page goes there itself.
    const bool sent = reader::sendBrowserTo(*url);
    w.header().set("Content-Type", "application/json");
    w.header().set("Cache-Control", "no-store");
    w.writeHeader(200);
    (void)w.write(nlohmann::json{{"startUrl", *url}, {"browser", sent}}.dump() + "\n");
}

} // namespace orvane::shell
