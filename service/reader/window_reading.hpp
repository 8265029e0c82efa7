#pragma once

// One reading pass over a watched window. Game sites put the road in a frame of the game provider's
// own site, often inside a launcher frame of a third: the road script runs in the top document first
// (which also reads same-origin frames itself), and only when that finds no full road, in each frame
// of the window, in document order. Frames of another origin in the same process are read through an
// isolated world of their own; frames in processes of their own through their sessions. All frames
// are asked at once, and a frame that fails or does not answer within frameTimeLimit is left out of
// that pass; one that still has not answered is not asked again until it does, or until abandonAfter
// has passed.

#include "reader/frame_sessions.hpp"
#include "reader/road_reading.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace orvane::reader {

inline constexpr std::chrono::milliseconds frameTimeLimit{1000};
// The isolated world the reader's scripts run in, in every document it reads or watches.
inline constexpr const char* readerWorldName = "orvane-road";

// A result of this many items is a road; a smaller one is kept only when nothing reaches it.
inline constexpr std::size_t enoughItems = 5;

// Where a reading came from: the top document, or a frame (its id and its URL without the query).
struct RoadSource {
    std::string frameId; // empty for the top document
    std::string url;
    bool operator==(const RoadSource&) const = default;
};

struct WindowRoad {
    RoadReading reading;
    RoadSource source;
    std::string session; // the DevTools session of the frame's process; empty for the top document
};

// A frame read in an earlier pass: the isolated world made in its document, and its last reading.
struct FrameSlot {
    std::string loaderId;
    std::int64_t contextId = 0;
    RoadReading last;
};

// A command sent in a pass and not yet answered. One unanswered for abandonAfter is forgotten (its
// late answer ignored) and asked again: a page may hold a command's answer back for ever.
struct PendingCommand {
    std::int64_t id = 0;
    std::chrono::steady_clock::time_point sentAt;
};
inline constexpr std::chrono::milliseconds abandonAfter = 3 * frameTimeLimit;

// What a window's passes keep from one to the next; ended with endWindowReader.
struct WindowReader {
    std::shared_ptr<cdp::FrameWatch> frames; // set by the first pass
    RoadReading top;
    std::int64_t topContextId = 0; // the reader's isolated world in the top document; 0 before it is made
    std::map<std::string, FrameSlot> slots;      // by session and frame
    std::map<std::string, PendingCommand> pending; // commands not yet answered, by what they ask
};

// Reads the window. The top document's failure is the pass's error only when no frame gives a road.
Result<WindowRoad> readWindowRoad(const cdp::Context& context, WindowReader& reader);

void endWindowReader(const cdp::Context& context, WindowReader& reader);

} // namespace orvane::reader
