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

// A page chooses every text of a reading, so each is cut to a length no real road comes near, and the
// reading as a whole is bounded: a road of maxRoadCells cells with every field at its length is under
// a megabyte as the service serves it (more only where JSON must escape the page's characters). The
// longest fields of real readings, a selector or an element's details, are under a hundred bytes.
inline constexpr std::size_t maxCoordinateBytes = 32; // x, y and text
inline constexpr std::size_t maxNameBytes = 64;
inline constexpr std::size_t maxDetailBytes = 128; // selector and element
// The page's own text, before the cuts: real full-path selectors make a 2,000-cell reading about 1.5 MB.
inline constexpr std::size_t maxReadingBytes = 8 * 1024 * 1024;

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
// as DataX, DataY, Text, Type, Selector and Element; a missing member reads as the empty text. Each is
// cleaned and cut as text::pageText does, to the lengths above.
road::Road toRoad(const RoadItems& items);

// Runs the road extraction script in the context's page. When it finds what the previous reading
// found, the page answers with nothing and the previous items are kept. A reading of more than
// maxRoadCells cells is refused with an error; one of more than maxReadingBytes is not parsed: the
// previous reading stands, and one line a minute counts such readings.
Result<RoadReading> readRoad(const cdp::Context& context, const RoadReading& previous);

} // namespace orvane::reader
