/*
 * Answers a request for the derived roads by working them out afresh from the table's published
 * road. The outcomes become a string of letters, that string a Big road, and from it come the
 * marks of the three roads and the previews after either side, written as one JSON object.
 */
#include "derived_roads_route.hpp"

#include "road_routes.hpp"

#include "base/json_writer.hpp"
#include "roads/derived_roads.hpp"

namespace orvane::shell {
namespace {

// Entry i belongs to derivedRoadKinds[i], the same order as in derived.marks; a road that would
// gain no mark is written as null, so all three keys are present.
void writePreview(json::Writer& w, const std::array<std::optional<roads::Mark>, 3>& preview) {
    w.beginObject();
    for (std::size_t i = 0; i < preview.size(); ++i) {
        w.key(roads::derivedRoadKey(roads::derivedRoadKinds[i]));
        if (preview[i])
            w.value(roads::markName(*preview[i]));
        else
            w.null();
    }
    w.endObject();
}

} // namespace

std::string derivedRoadsJson(const road::Road& road) {
    std::string letters;
    for (const auto& record : road) letters += road::outcomeLetter(record);
    const roads::DerivedRoads derived = roads::derivedRoads(roads::bigRoad(letters));

    json::Writer w;
    w.beginObject();
    for (std::size_t i = 0; i < derived.marks.size(); ++i) {
        w.key(roads::derivedRoadKey(roads::derivedRoadKinds[i])).beginArray();
        for (roads::Mark mark : derived.marks[i]) w.value(roads::markName(mark));
        w.endArray();
    }
    w.key("next").beginObject();
    w.key("Banker");
    writePreview(w, derived.afterBanker);
    w.key("Player");
    writePreview(w, derived.afterPlayer);
    w.endObject();
    w.endObject();
    return w.take();
}

void roadsHandler(http::ResponseWriter& w, const http::Request& req) {
    // The key is checked before the table is looked at, so a caller without it learns nothing
    // about the tables.
    if (!allowRoadRequest(w, req, "파생 로드")) return;
    auto table = requestedTableOrReply(w, req);
    if (!table) return;
    // The published road is a finished list that is never changed in place: no lock is needed.
    road::RoadSnapshot snapshot = road::publishedRoad(*table);
    w.header().set("Content-Type", "application/json");
    w.writeHeader(200);
    (void)w.write(derivedRoadsJson(*snapshot) + "\n");
}

} // namespace orvane::shell
