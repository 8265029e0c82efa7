#pragma once

// The window's road read from its rendering, for when no document of it gives one: the browser
// renders every frame of the window whatever its origin, covered or not, at a known scale. A capture
// (Page.captureScreenshot, PNG) is taken at most every pixelCapturePeriod: of the whole viewport until
// a road is found, then only of the road's region and the columns it may grow into. Single captures are asked for rather than a
// screencast because a screencast sends every frame the page paints, and a game page with video or an
// animated table paints all the time, while a road changes every few seconds.

#include "reader/browser.hpp"
#include "reader/pixel_road.hpp"
#include "reader/road_reading.hpp"
#include "reader/table_reading.hpp"
#include "reader/window_reading.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::reader {

// A window read from its pixels is looked at every pixelCapturePeriod while its road is found (every
// pass of the window otherwise), and captured at most pixelCapturesPerSecond times in any second.
inline constexpr std::chrono::milliseconds pixelCapturePeriod{250};
inline constexpr int pixelCapturesPerSecond = 4;
// Passes in a row whose documents gave no road before the pixels are read: a frame that answers late
// (a busy game frame beside hanging ones) keeps its road from being taken over by the pixels.
inline constexpr int pixelsAfterEmptyPasses = 3;
// Captures a pass may take to get two that agree: a blinking newest mark differs from one capture to
// the next, and captures at a fixed step could stay in step with its blinking.
inline constexpr int pixelCapturesPerPass = 5;
// How soon a capture that shows something new is checked by another: the second of two agreeing
// captures is what a new hand waits for.
inline constexpr std::chrono::milliseconds pixelRecheckDelay{120};

// Where to capture, in the page's CSS pixels.
struct CssClip {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double scale = 1; // the capture's pixels per CSS pixel
};

// Captures taken and captures analysed since the window was first read from its pixels: an unchanged
// page is captured but not analysed again.
struct PixelWork {
    std::int64_t captures = 0;
    std::int64_t analyses = 0;
    bool operator==(const PixelWork&) const = default;
};

struct PixelReader {
    std::optional<CssClip> clip;     // the road's band once found; empty: the whole viewport
    std::size_t lastCaptureHash = 0; // the last capture, so that an unchanged one is not analysed again
    std::string candidate;           // the last analysis, until a second capture agrees with it
    PixelRoad candidateRoad;         // its road, its region in CSS pixels
    RoadReading accepted;            // the last reading two captures agreed on
    std::optional<PixelRegion> region; // the accepted road's place, in CSS pixels
    std::optional<PixelRegion> storedRegion; // the place of the last road the table stored
    std::vector<roads::GridPos> ties;  // the accepted road's cells with a tie mark
    // The times of the last captures, oldest first once full: the next waits until the oldest is a
    // second old.
    std::array<std::chrono::steady_clock::time_point, pixelCapturesPerSecond> recentCaptures{};
    std::size_t nextCapture = 0;
    int emptyPasses = 0; // passes in a row whose documents gave no road
    PixelWork work;
    // The captures of the road's region and their analysis: one size from one capture to the next, so
    // their memory is kept. A search of the whole window works in memory of its own, let go after it.
    RgbImage image;
    PixelBuffers buffers;
};

// Captures and reads the window; the reading is the last one two consecutive captures agreed on
// (empty before), `transferred` when it changed in this call.
Result<RoadReading> readPixelRoad(const cdp::Context& context, PixelReader& reader);

// When the window's documents gave no full road, reads its pixels and, when they give more hands,
// makes them the pass's road. A capture that brings a new reading is followed by a second one at once,
// so that a new hand waits for the next pass only when the two disagree. Returns whether the road is
// now the pixels'. A failure is logged once per distinct error.
bool readPixelsWhenNoRoad(const cdp::Context& context, PixelReader& reader, WindowRoad& road,
                          const std::string& windowId, std::string& lastError);

// A page without an inline frame is a lobby (the frame rule) unless its pixels show a Big road drawn at
// a table's size: a lobby's documents may list every table with its road, and the previews of the
// roads it draws are smaller than a table draws its own. Only the pixels of such a page are read.
inline constexpr double minFramelessCell = 14.0; // in CSS pixels

// Reads a page without a frame: true, and `road` the pixels' road, when they show a table's road.
bool readFramelessPixels(const cdp::Context& context, PixelReader& reader, WindowRoad& road,
                         const std::string& windowId, std::string& lastError);

// Whether the accepted road lies where the last road the table stored did (within half a cell, cells
// of about one size), or the table stored none from pixels yet.
bool onStoredBoard(const PixelReader& reader);

// How long the window's pass may wait for the next: short while a road is read from its pixels, so
// that a new hand is seen soon, and `otherwise` while the window is searched.
std::chrono::steady_clock::duration pixelPassPeriod(const PixelReader& reader,
                                                    std::chrono::steady_clock::duration otherwise);

// The tie marks of the pixels' road, as the table's reading keeps them.
std::vector<road::TieMark> pixelTies(const PixelReader& reader);

} // namespace orvane::reader
