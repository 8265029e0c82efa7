#pragma once

// One reading of the watched window's road. Handing a long road's items over by value costs the game
// window's main thread several times what finding them costs, so the page hands them over as one
// JSON text, and only when that text differs from the previous reading's.

#include "reader/browser.hpp"
#include "reader/road_store.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orvane::reader {

using RoadItems = std::vector<cdp::TextRecord>;

// The most cells a reading may hold. The Gaussian-process strategy's work grows with the square of the
// road, so a page that claims a road far beyond any shoe would exhaust the memory.
inline constexpr std::size_t maxRoadCells = 2000;

struct RoadReading {
    // The items as the page wrote them; empty before the first reading.
    std::string text;
    std::shared_ptr<const RoadItems> items = std::make_shared<const RoadItems>();
    // Whether this reading brought the items over (false: they equal the previous reading's).
    bool transferred = false;
};

// The script as one reading's expression: its value is the road as JSON text, or null when that text
// equals the previous reading's.
std::string readingExpression(const std::string& previousText);
// A reading from the expression's value.
Result<RoadReading> decodeReading(const nlohmann::json& value, const RoadReading& previous);

// The items in the order their hands were dealt, when their places are a Big road laid out from its
// first column (a run's tail turns right along a lower row, so column order is not dealing order);
// otherwise as they came, column by column.
RoadItems inDealingOrder(RoadItems items);

// The road store's records of a reading's items: "x", "y", "text", "name", "selector" and "element"
// as DataX, DataY, Text, Type, Selector and Element; a missing member reads as the empty text.
road::Road toRoad(const RoadItems& items);

// Runs the road extraction script in the context's page. When it finds what the previous reading
// found, the page answers with nothing and the previous items are kept. A reading of more than
// maxRoadCells cells is refused with an error.
Result<RoadReading> readRoad(const cdp::Context& context, const RoadReading& previous);

} // namespace orvane::reader
