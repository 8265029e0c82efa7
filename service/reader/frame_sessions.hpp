#pragma once

// The frames of a window that the browser runs in processes of their own (a frame of another site is
// one): each is a target of its own, reached through a flat session. Auto-attach gives the window's
// session one for each such frame, and each frame's session one for the frames inside it, so frames
// nested in frames of other sites are reached too. A frame's session is forgotten when it detaches.

#include "reader/browser.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orvane::cdp {

// Frames nested deeper than this below the top document are not attached, nor more than this many
// frames per window: a page of advertisement frames must not cost a session each without end.
inline constexpr int maxFrameDepth = 4;
inline constexpr std::size_t maxFramesPerWindow = 16;

struct FrameSession {
    std::string sessionId;
    std::string targetId;      // also the id of the frame it shows
    std::string parentFrameId; // the frame that holds it, in the process of the session that attached it
    std::string parentSessionId;
    std::string url; // as the browser last reported it
    int depth = 1;   // at least this deep; exactly, when it sits directly in its parent session's top frame
};

struct FrameWatch;

// Turns auto-attach on for the context's target. The window's own context must be attached (its
// first action does that); the watch lasts until endFrameWatch, the frames' sessions until the
// browser detaches them.
Result<std::shared_ptr<FrameWatch>> watchFrames(const Context& context);

// The frame sessions held now, each after the session that attached it.
std::vector<FrameSession> frameSessions(const FrameWatch& watch);

// Stops following the frames' events and turns auto-attach off again.
void endFrameWatch(FrameWatch& watch);

} // namespace orvane::cdp
