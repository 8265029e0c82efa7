/*
 * Answers the demo site's requests and deals its tables on a timer. makeSite fills a Site with
 * tables, tick moves on those that are due, and siteHandler routes each request to the control
 * actions, the state API or the pages. Both tick and route hold site.mu from start to end, so the
 * helpers they call use the tables without locking and expect the lock to be held. Dealing or
 * changing the shoe by request also sets the table's nextDealAt a full interval ahead, so that the
 * timer does not follow at once.
 */
#include "site.hpp"

#include "base/json_read.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "pages.hpp"
#include "state_json.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace orvane::demo {
namespace {

// Bounds one deal and one force request alike, and so limits how long a deal request holds the
// lock.
constexpr std::int64_t maxHandsPerRequest = 500;

struct TableInfo {
    const char* name;
    const char* limits;
};
// Also sets the smallest number of tables: makeSite never makes fewer than there are rows, and
// beyond that it repeats the names and limits in order.
constexpr TableInfo tableInfos[] = {
    {"Emerald", "10 - 5,000"},
    {"Jade", "25 - 10,000"},
    {"Onyx", "100 - 25,000"},
};

// Spreads neighbouring seeds apart so that tables seeded n and n + 1 share nothing.
std::uint64_t splitMix(std::uint64_t x) {
    // The mixing relies on unsigned arithmetic, which wraps on overflow.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one query name or value: a%2Bb+c becomes "a+b c". A percent sign without two hex digits
// after it stays as it is, so 5% comes out unchanged.
std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The first pair with the name wins. nullopt means the name is absent, while a name without a
// value gives an empty string: in /?skin&table=2, skin is "" and table is "2". Pairs are split
// before they are decoded, so an encoded & stays inside its value.
std::optional<std::string> queryValue(std::string_view target, std::string_view name) {
    const auto q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        if (percentDecode(pair.substr(0, eq)) == name)
            return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return std::nullopt;
}

void reply(http::ResponseWriter& w, std::string_view contentType, std::string_view body) {
    w.header().set("Content-Type", std::string(contentType));
    // Keeps a polled state from being answered out of a cache.
    w.header().set("Cache-Control", "no-store");
    w.header().set("X-Content-Type-Options", "nosniff");
    w.writeHeader(200);
    (void)w.write(body);
}

void replyJson(http::ResponseWriter& w, json::Writer& body) {
    reply(w, "application/json; charset=utf-8", body.text());
}

void replyHtml(http::ResponseWriter& w, const std::string& html) {
    reply(w, "text/html; charset=utf-8", html);
}

// HTTP requires a 405 reply to list the allowed methods in Allow.
void methodNotAllowed(http::ResponseWriter& w, const char* allowed) {
    w.header().set("Allow", allowed);
    http::writePlainError(w, 405, std::string("method not allowed: use ") + allowed);
}

// An empty ?skin= counts as no choice; an unknown name is an error and does not fall back to the
// default.
Result<Skin> skinOf(const Site& site, const http::Request& r) {
    const auto given = queryValue(r.target, "skin");
    if (!given || given->empty()) return site.defaultSkin;
    const std::string& name = *given;
    if (auto skin = skinFromName(name)) return *skin;
    return fail("unknown skin \"" + name + "\": use " + std::string(skinNames));
}

// The frame layouts the site can serve, the one a table shows without being asked first.
std::vector<FrameLayout> frameLayouts(const Site& site) {
    std::vector<FrameLayout> out;
    if (!site.launcherOrigin.empty()) out.push_back(FrameLayout::Nested);
    if (!site.gameOrigin.empty()) out.push_back(FrameLayout::Game);
    out.push_back(FrameLayout::Same);
    out.push_back(FrameLayout::None);
    return out;
}

// The layouts with the one a request names with ?frame= first.
Result<std::vector<FrameLayout>> frameLayoutsOf(const Site& site, const http::Request& r) {
    auto layouts = frameLayouts(site);
    const auto name = queryValue(r.target, "frame");
    if (!name) return layouts;
    const auto layout = frameLayoutFromName(*name);
    const auto at = layout ? std::find(layouts.begin(), layouts.end(), *layout) : layouts.end();
    if (at == layouts.end()) {
        std::string offered;
        for (FrameLayout l : layouts)
            offered += (offered.empty() ? "" : ", ") + std::string(frameLayoutName(l));
        return fail("unknown frame layout \"" + *name + "\": this site serves " + offered);
    }
    // Moves just the named layout to the front and keeps the order of the rest: Nested, Game,
    // Same, None with Same named becomes Same, Nested, Game, None.
    std::rotate(layouts.begin(), at, at + 1);
    return layouts;
}

// Returns null for text that is not a number as well as for an unknown id. The pointer refers into
// site.tables, so it is good only while that list does not change.
TableSlot* findTable(Site& site, std::string_view idText) {
    const auto id = text::parseInt64(idText);
    if (!id) return nullptr;
    for (TableSlot& slot : site.tables)
        if (slot.id == *id) return &slot;
    return nullptr;
}

// The table a control request names with ?table=, the first table when it names none.
Result<TableSlot*> controlTable(Site& site, const http::Request& r) {
    const auto idText = queryValue(r.target, "table");
    // Relies on the list not being empty, which makeSite ensures.
    if (!idText) return &site.tables.front();
    if (TableSlot* slot = findTable(site, *idText)) return slot;
    return fail("no such table: " + *idText);
}

// The request's JSON object; an empty body is an empty object.
Result<nlohmann::json> bodyObject(const http::Request& r) {
    // White space alone counts as empty too, so a deal request without a real body deals a single
    // hand.
    if (r.body.find_first_not_of(" \t\r\n") == std::string::npos) return nlohmann::json::object();
    auto parsed = json::parseWhole(r.body);
    if (!parsed) return fail("the body is not JSON: " + parsed.error().message);
    if (!parsed->is_object()) return fail("the body must be a JSON object");
    return parsed;
}

// Adds its keys to an object the caller has begun and will end, so a reply can carry fields of its
// own beside them.
void writeStatus(json::Writer& w, const TableSlot& slot) {
    w.key("table").value(slot.id);
    w.key("shoe").value(slot.table.shoeNumber);
    w.key("hand").value(static_cast<std::int64_t>(slot.table.hands.size()));
    w.key("paused").value(slot.paused);
    std::string queued;
    for (Outcome o : slot.table.forced)
        queued += outcomeLetter(o);
    w.key("queued").value(queued);
}

// Needs at least one hand in the shoe, since it reads the last one.
void logHand(const TableSlot& slot) {
    const Hand& h = slot.table.hands.back();
    log::printf("[DEMO] %s shoe %d hand %d: %s (Player %d, Banker %d)", slot.name, slot.table.shoeNumber,
                slot.table.hands.size(), std::string(1, outcomeLetter(h.outcome)), h.playerTotal, h.bankerTotal);
}

void logNewShoe(const TableSlot& slot) {
    log::printf("[DEMO] %s shoe %d begins", slot.name, slot.table.shoeNumber);
}

// The count is checked in full before the first deal, so a refused request leaves the table as it
// was. The paused flag is not looked at, so a paused table can still be dealt by request.
void controlDeal(Site& site, TableSlot& slot, const http::Request& r, Clock::time_point now, http::ResponseWriter& w) {
    auto body = bodyObject(r);
    if (!body) return http::writePlainError(w, 400, body.error().message);
    std::int64_t count = 1;
    if (const auto* c = json::findMember(*body, "count")) {
        // The type test comes first because get throws on a value such as a text. 2.5 and "3" are
        // refused, and so are 0 and 501.
        if (!c->is_number_integer() || c->get<std::int64_t>() < 1 || c->get<std::int64_t>() > maxHandsPerRequest)
            return http::writePlainError(
                w, 400, "count must be a whole number from 1 to " + std::to_string(maxHandsPerRequest));
        count = c->get<std::int64_t>();
    }
    json::Writer out;
    out.beginObject().key("dealt").beginArray();
    for (std::int64_t i = 0; i < count; ++i) {
        // dealNext can move the table to a new shoe before it deals. The changed number shows
        // that, and the shoe is then logged ahead of its first hand.
        const int shoeBefore = slot.table.shoeNumber;
        writeHand(out, dealNext(slot.table));
        if (slot.table.shoeNumber != shoeBefore) logNewShoe(slot);
        logHand(slot);
    }
    out.endArray();
    // The whole batch counts as one deal for the timer: the next hand comes a full interval after
    // the request.
    slot.nextDealAt = now + site.interval;
    writeStatus(out, slot);
    out.endObject();
    replyJson(w, out);
}

void controlForce(TableSlot& slot, const http::Request& r, http::ResponseWriter& w) {
    auto body = bodyObject(r);
    if (!body) return http::writePlainError(w, 400, body.error().message);
    const auto* letters = json::findMember(*body, "outcomes");
    std::vector<Outcome> outcomes;
    // The tests run left to right, so the text is read only once it is known to be a string.
    bool valid = letters && letters->is_string() && !letters->get<std::string>().empty() &&
                 letters->get<std::string>().size() <= maxHandsPerRequest;
    // Letters go into a separate list first, so one bad letter refuses them all: "PXB" queues
    // nothing.
    if (valid) {
        for (char c : letters->get<std::string>()) {
            const auto o = outcomeFromLetter(c);
            if (!o)
                valid = false;
            else
                outcomes.push_back(*o);
        }
    }
    if (!valid)
        return http::writePlainError(w, 400,
                                     "outcomes must be a text of 1 to " + std::to_string(maxHandsPerRequest) +
                                         " letters P, B and T, like \"PBBT\"");
    // Joins the end of what is already queued; the limit of 500 holds for one request, not for the
    // queue.
    slot.table.forced.insert(slot.table.forced.end(), outcomes.begin(), outcomes.end());
    log::printf("[DEMO] %s: %d outcome(s) queued", slot.name, outcomes.size());
    json::Writer out;
    out.beginObject();
    writeStatus(out, slot);
    out.endObject();
    replyJson(w, out);
}

// Gives the hands twice, oldest first: as one-letter outcomes and as full records.
void controlHistory(const TableSlot& slot, http::ResponseWriter& w) {
    json::Writer out;
    out.beginObject();
    writeStatus(out, slot);
    out.key("outcomes").beginArray();
    for (const Hand& h : slot.table.hands)
        out.value(std::string(1, outcomeLetter(h.outcome)));
    out.endArray().key("hands").beginArray();
    for (const Hand& h : slot.table.hands)
        writeHand(out, h);
    out.endArray().endObject();
    replyJson(w, out);
}

void control(Site& site, std::string_view action, const http::Request& r, Clock::time_point now,
             http::ResponseWriter& w) {
    const bool isHistory = action == "history";
    // Requests are refused for an unknown action, then a wrong method, then an unknown table, all
    // before anything changes. This test also ensures that the last else below can only mean
    // resume.
    if (!isHistory && action != "deal" && action != "force" && action != "shoe" && action != "pause" &&
        action != "resume")
        return http::writePlainError(w, 404, "no such control: " + std::string(action));
    if (isHistory && r.method != "GET") return methodNotAllowed(w, "GET");
    if (!isHistory && r.method != "POST") return methodNotAllowed(w, "POST");

    auto found = controlTable(site, r);
    if (!found) return http::writePlainError(w, 404, found.error().message);
    TableSlot& slot = **found;

    if (isHistory) return controlHistory(slot, w);
    if (action == "deal") return controlDeal(site, slot, r, now, w);
    if (action == "force") return controlForce(slot, r, w);
    if (action == "shoe") {
        startNewShoe(slot.table);
        slot.nextDealAt = now + site.interval;
        logNewShoe(slot);
    } else if (action == "pause") {
        slot.paused = true;
        log::printf("[DEMO] %s paused", slot.name);
    } else {
        // Only a real change from paused sets a new deal time, so repeated resume requests do not
        // hold the next hand back.
        if (slot.paused) slot.nextDealAt = now + site.interval;
        slot.paused = false;
        log::printf("[DEMO] %s dealing", slot.name);
    }
    json::Writer out;
    out.beginObject();
    writeStatus(out, slot);
    out.endObject();
    replyJson(w, out);
}

// The tables the lobby opens by itself: as many as ?autoopen= asks (1 to the site's tables), else those
// the site opens at start, the first time the lobby is shown only (a reload opens no more windows).
// Called with site.mu held.
int tablesToOpen(Site& site, const http::Request& r) {
    // A given ?autoopen= leaves openAtStart unspent. With 3 tables, 9 is cut to 3, and 0 opens
    // none.
    if (auto asked = queryValue(r.target, "autoopen")) {
        const auto n = text::parseInt64(*asked);
        return n && *n >= 1 ? static_cast<int>(std::min<std::int64_t>(*n, std::ssize(site.tables))) : 0;
    }
    return std::exchange(site.openAtStart, 0);
}

void route(Site& site, Clock::time_point now, http::ResponseWriter& w, const http::Request& r) {
    const std::string_view path = r.path;
    // Held until the reply is written, so each reply shows the tables at a single moment.
    std::lock_guard lock(site.mu);

    // Control paths go first because the GET test below would turn away their POST requests.
    if (path.starts_with("/control/")) return control(site, path.substr(9), r, now, w);
    if (r.method != "GET") return methodNotAllowed(w, "GET");

    if (path == "/favicon.ico") {
        w.writeHeader(204);
        return;
    }
    if (path == "/api/tables") {
        json::Writer out;
        out.beginObject().key("tables").beginArray();
        for (const TableSlot& slot : site.tables)
            writeTableState(out, slot, now, site.interval);
        out.endArray().endObject();
        return replyJson(w, out);
    }
    if (path.starts_with("/api/tables/")) {
        const std::string_view id = path.substr(12);
        TableSlot* slot = findTable(site, id);
        if (!slot) return http::writePlainError(w, 404, "no such table: " + std::string(id));
        return reply(w, "application/json; charset=utf-8", tableStateJson(*slot, now, site.interval));
    }
    if (path == "/" || path.starts_with("/table/")) {
        auto skin = skinOf(site, r);
        if (!skin) return http::writePlainError(w, 400, skin.error().message);
        auto layouts = frameLayoutsOf(site, r);
        if (!layouts) return http::writePlainError(w, 400, layouts.error().message);
        // The lobby is built only after the skin and layout have been accepted, so a refused
        // request does not spend openAtStart.
        if (path == "/") return replyHtml(w, lobbyPage(tablesToOpen(site, r), *skin, *layouts));
        std::string_view id = path.substr(7);
        // Both endings are tested before either is cut off; 2/road and 2/launcher both leave the
        // id 2.
        const bool road = id.ends_with("/road");
        const bool launcher = id.ends_with("/launcher");
        if (road) id.remove_suffix(5);
        if (launcher) id.remove_suffix(9);
        TableSlot* slot = findTable(site, id);
        if (!slot) return http::writePlainError(w, 404, "no such table: " + std::string(id));
        // Uses the name of the skin that was settled on, not the request's text, so a default skin
        // is spelled out in the address too.
        const std::string roadUrl = "/table/" + std::to_string(slot->id) + "/road?skin=" + std::string(skinName(*skin));
        if (launcher) return replyHtml(w, launcherPage(site.gameOrigin + roadUrl));
        const std::string state = tableStateJson(*slot, now, site.interval);
        if (road) return replyHtml(w, roadPage(slot->id, *skin, state));
        const FrameLayout layout = layouts->front();
        // Without a frame the window is the road page itself, the same page its /road address
        // gives.
        if (layout == FrameLayout::None) {
            log::printf("[DEMO] Table window served: %s (skin %s, no frame)", slot->name, std::string(skinName(*skin)));
            return replyHtml(w, roadPage(slot->id, *skin, state));
        }
        // Same keeps the bare path and so the page's own origin, while Game puts gameOrigin before
        // it. Nested goes to the launcher page on launcherOrigin instead, and that page is in turn
        // given the road's address on gameOrigin.
        std::string frameUrl = roadUrl;
        if (layout == FrameLayout::Game) frameUrl = site.gameOrigin + roadUrl;
        if (layout == FrameLayout::Nested)
            frameUrl = site.launcherOrigin + "/table/" + std::to_string(slot->id) +
                       "/launcher?skin=" + std::string(skinName(*skin));
        log::printf("[DEMO] Table window served: %s (skin %s, frame %s)", slot->name, std::string(skinName(*skin)),
                    std::string(frameLayoutName(layout)));
        return replyHtml(w, tablePage(slot->id, slot->name, frameUrl, state, queryValue(r.target, "video") == "1"));
    }
    http::writePlainError(w, 404, "no such page: " + std::string(path));
}

} // namespace

std::unique_ptr<Site> makeSite(std::uint64_t seed, std::chrono::milliseconds interval, Clock::time_point now,
                               int tableCount) {
    auto site = std::make_unique<Site>();
    site->interval = interval;
    const int count = std::max<int>(tableCount, static_cast<int>(std::size(tableInfos)));
    for (int id = 1; id <= count; ++id) {
        // Ids start at 1 and the rows repeat: with 5 tables, table 4 is Emerald again and table 5
        // is Jade.
        const TableInfo& info = tableInfos[static_cast<std::size_t>(id - 1) % std::size(tableInfos)];
        TableSlot slot;
        slot.id = id;
        slot.name = std::string("Baccarat ") + std::to_string(id) + " " + info.name;
        slot.limits = info.limits;
        slot.table = makeTable(splitMix(seed + static_cast<std::uint64_t>(id)));
        // Spreads the first deals over one interval: with 3 tables and 9000 ms they fall 9000,
        // 12000 and 15000 ms from now. The product comes before the division, since (id - 1) /
        // count alone would be 0 in whole numbers.
        slot.nextDealAt = now + interval + interval * ((id - 1) % count) / count;
        site->tables.push_back(std::move(slot));
    }
    return site;
}

// Each call moves a due table on by one step at most, so it has to be called more often than the
// interval for the pace to hold.
void tick(Site& site, Clock::time_point now) {
    std::lock_guard lock(site.mu);
    for (TableSlot& slot : site.tables) {
        if (slot.paused || now < slot.nextDealAt) continue;
        if (advance(slot.table) == Step::NewShoe)
            logNewShoe(slot);
        else
            logHand(slot);
        // Counted from now and not from the time that was due, so a late call is not followed by a
        // burst of hands to catch up.
        slot.nextDealAt = now + site.interval;
    }
}

// The handler keeps a reference to the site, so the site has to outlive the handler and every copy
// of it.
http::Handler siteHandler(Site& site, std::function<Clock::time_point()> now) {
    return [&site, now = std::move(now)](http::ResponseWriter& w, const http::Request& r) { route(site, now(), w, r); };
}

} // namespace orvane::demo
