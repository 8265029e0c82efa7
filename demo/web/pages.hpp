#pragma once

// The site's HTML pages. The road frame draws the scoreboard in one of several skins, each laid out the
// way some game sites lay out their Big road, so that every way of reading a road can be tried here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::demo {

enum class Skin {
    MainBoard,   // "main": the Big road cells in one board container at the top of the frame
    Coordinates, // "coords": every cell carries its own class, so no shared board container is found
    Role,        // "role": the whole scoreboard is docked in the footer; the Big road has data-role Big-road
    Dots,        // "dots": the Big road as filled circles inside a data-role BigEye-road element
    Canvas,      // "canvas": the whole scoreboard drawn on a canvas, rings on grid lines, the newest blinking
    Discs,       // "discs": the same with filled discs, dark colours and no grid lines
    Image,       // "image": the canvas scoreboard shown as a PNG image
    // "scrolled": the one board showing only the newest scrolledColumns columns of the Big road, the
    // oldest scrolled out, numbered from the first column shown
    Scrolled,
    ScrolledCanvas, // "scrolled-canvas": the same drawn on a canvas
};

// The Big road columns the scrolled skins show.
inline constexpr int scrolledColumns = 20;

// Every skin, in the order the lobby offers them.
inline constexpr Skin allSkins[] = {Skin::MainBoard, Skin::Coordinates, Skin::Role,     Skin::Dots,          Skin::Canvas,
                                    Skin::Discs,     Skin::Image,       Skin::Scrolled, Skin::ScrolledCanvas};

// The skins' names, as the error for an unknown one lists them.
inline constexpr const char* skinNames = "main, coords, role, dots, canvas, discs, image, scrolled or scrolled-canvas";

// The skin for a ?skin= value; the empty value is the main board.
std::optional<Skin> skinFromName(std::string_view name);
std::string_view skinName(Skin skin);

// Where the table window takes its scoreboard from: its own origin, the game origin, or a launcher
// frame of the launcher origin that holds the game origin's scoreboard; or no frame at all, the table
// window being the scoreboard itself, as game engines draw a whole table on one canvas.
enum class FrameLayout { Same, Game, Nested, None };
std::optional<FrameLayout> frameLayoutFromName(std::string_view name);
std::string_view frameLayoutName(FrameLayout layout);

// `layouts`: the frame layouts the lobby offers, the first chosen at first.
// `autoOpen`: how many tables (1 to N) the page opens by itself, 0 for none.
std::string lobbyPage(int autoOpen, Skin skin, const std::vector<FrameLayout>& layouts);
// The table window: the felt with the last hand's cards, and the scoreboard in a frame from `frameUrl`;
// with `video`, the dealer's camera (a picture moving every frame) beside the scoreboard.
std::string tablePage(int tableId, std::string_view tableName, std::string_view frameUrl, std::string_view stateJson,
                      bool video = false);
// The launcher frame of the nested layout: only the frame of the scoreboard at `frameUrl`.
std::string launcherPage(std::string_view frameUrl);
// The scoreboard frame; it draws from the embedded state at once, then polls for changes.
std::string roadPage(int tableId, Skin skin, std::string_view stateJson);
// The same for the skins drawn as pixels only (canvas, discs, image).
std::string canvasRoadPage(int tableId, Skin skin, std::string_view stateJson);

} // namespace orvane::demo
