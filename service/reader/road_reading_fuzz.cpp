// The page script's result through to the road store: each input is a series of readings (separated by
// the byte 0xFF, which no JSON text holds), each decoded as the reader decodes the page's answer and,
// when it is a road, handed to the store with its new-shoe rule. What must hold: the store keeps the
// road it was given, a road that only grows never opens a new shoe, the first road always does, and
// the road's JSON form reads back with the same cells.

#include "reader/road_reading.hpp"
#include "reader/road_store.hpp"

#include "base/log.hpp"
#include "fuzz/fuzz_target.hpp"

#include <algorithm>

using namespace orvane;

ORVANE_FUZZ_TARGET(road_reading) {
    log::Capture quiet; // the store logs every change; nobody reads those lines here
    road::resetForTests();
    bool lastNewShoe = false;
    road::setRoadObserver([&](const road::Table&, const std::string&, const road::Road&, bool newShoe,
                              const std::string&) { lastNewShoe = newShoe; });

    reader::RoadReading previous;
    std::string_view rest = fuzz::text(data);
    while (true) {
        const auto end = rest.find('\xff');
        const std::string_view part = rest.substr(0, end);
        // An empty part stands for the page's null: the same road as before.
        const nlohmann::json value = part.empty() ? nlohmann::json() : nlohmann::json(std::string(part));
        auto reading = reader::decodeReading(value, previous);
        if (reading) {
            fuzz::require(reading->items->size() <= reader::maxRoadCells, "a reading holds at most the cells allowed");
            const road::Road before = *road::publishedRoad();
            road::Road next = reader::toRoad(*reading->items);
            for (const auto& cell : next)
                fuzz::require(cell.DataX.size() <= reader::maxCoordinateBytes && cell.DataY.size() <= reader::maxCoordinateBytes &&
                                  cell.Text.size() <= reader::maxCoordinateBytes && cell.Type.size() <= reader::maxNameBytes &&
                                  cell.Selector.size() <= reader::maxDetailBytes && cell.Element.size() <= reader::maxDetailBytes,
                              "every field of a record is cut to its length");
            const road::Road given = next;
            road::updateSvgData(std::move(next));
            fuzz::require(*road::publishedRoad() == given, "the store keeps the road it was given");
            if (before.empty() && !given.empty()) fuzz::require(lastNewShoe, "the first road opens a shoe");
            if (!before.empty() && given.size() >= before.size() &&
                std::equal(before.begin(), before.end(), given.begin()))
                fuzz::require(!lastNewShoe, "a road that only grows stays in its shoe");
            const auto json = nlohmann::json::parse(road::toJson(given), nullptr, false);
            fuzz::require(json.is_array() && json.size() == given.size(), "the road's JSON form holds every cell");
            previous = *reading;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    road::setRoadObserver(nullptr);
    road::resetForTests();
    return 0;
}
