#pragma once

#include "base/error.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::demo {

// Another loopback address and port that the site also answers on, so that Chromium takes pages from
// there for another site (127.0.0.2 is another site than 127.0.0.1) and runs them in a process of
// their own. Port 0 picks a free one.
struct Origin {
    std::string host;
    unsigned short port = 0;
};

struct Options {
    unsigned short port = 8090;
    std::chrono::milliseconds interval{5000};
    std::uint64_t seed = 0; // drawn at random when --seed is not given
    std::optional<Origin> gameOrigin;     // the road frame's origin
    std::optional<Origin> launcherOrigin; // a launcher frame's origin, between the table and the road frame
    int openTables = 0; // tables the lobby opens by itself when it is first shown
    std::string skin;   // the skin of pages asked for without ?skin=; empty: the main board
    bool help = false;
};

inline constexpr int maxOpenTables = 16;

inline constexpr const char* usage =
    "usage: demo-table [--port N] [--interval SECONDS] [--seed N] [--open-tables N] [--skin NAME]\n"
    "                  [--game-origin URL [--launcher-origin URL]]\n"
    "  --port N            port on 127.0.0.1 (default 8090; 0 picks a free one)\n"
    "  --interval SECONDS  time between hands, fractions allowed (default 5)\n"
    "  --seed N            shuffle seed, for a repeatable run (default: random)\n"
    "  --open-tables N     the lobby, when first shown, opens tables 1 to N (1 to 16), each in its window\n"
    "  --skin NAME         the scoreboard's skin: main, coords, role, dots, canvas, discs, image,\n"
    "                      scrolled or scrolled-canvas (default main)\n"
    "  --game-origin URL   serve the road frame also from http://127.x.x.x:PORT, another site (port 0: a free one)\n"
    "  --launcher-origin URL  put a launcher frame from this origin between the table and the road frame\n";

// An origin "http://127.x.x.x:PORT" (a slash at the end allowed); nothing when it is not one.
std::optional<Origin> parseOrigin(std::string_view url);

// Reads the command line (without the program name); both "--port 8090" and "--port=8090" work.
Result<Options> parseOptions(const std::vector<std::string>& args);

} // namespace orvane::demo
