#pragma once

// The Big road found in a capture of the page's pixels, for tables that draw their scoreboard on a
// canvas, as an image or in markup no page script knows. The marks are found by colour (a red family
// for Banker, a blue family for Player, rings or filled discs alike), grouped by size and nearness
// into boards, and each board's grid (pitch and origin) is taken from its marks themselves, so grid
// lines neither help nor hurt. Only a board whose marks are a Big road laid out from its first column
// is a road; among several, the one with the largest cells.

#include "reader/png_image.hpp"
#include "reader/road_reading.hpp"
#include "roads/big_road.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::reader {

// A place in the capture, in its pixels.
struct PixelRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRegion&) const = default;
};

struct PixelMark {
    roads::GridPos pos;
    roads::Side side = roads::Side::Banker;
    bool tie = false; // a green mark across the cell: at least one tie followed this hand
    bool operator==(const PixelMark&) const = default;
};

struct PixelRoad {
    PixelRegion region; // the board's grid, six rows high
    double pitch = 0;
    std::vector<PixelMark> marks; // in the order dealt
};

// Marks of a grid finer than this are too small to tell apart from a derived road's or a counter's.
inline constexpr double minPixelPitch = 10.0;

// The memory an analysis works in, kept from one capture to the next: captures of one region have one
// size, and fresh memory for each cost about as much as the analysis itself.
struct PixelBuffers {
    std::vector<std::uint8_t> hsv;
    std::vector<std::uint8_t> banker;
    std::vector<std::uint8_t> player;
    std::vector<std::uint8_t> tie;
    std::vector<std::int32_t> labels;
};

// The Big road of the capture, or nothing when no board in it is one.
std::optional<PixelRoad> findPixelRoad(const RgbImage& image, PixelBuffers& buffers);
std::optional<PixelRoad> findPixelRoad(const RgbImage& image);

// The road records of a pixel reading: "x" and "y" the grid place, "text" P or B, "name" player or
// banker, "selector" "pixels" and "element" the region as "x,y,width,height" in the capture's pixels.
RoadItems pixelRoadItems(const PixelRoad& road);

std::string regionText(const PixelRegion& region);

} // namespace orvane::reader
