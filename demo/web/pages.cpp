/*
 * Maps skins and frame layouts to their names and back, and fills placeholders in page text. Both
 * directions of a mapping must change together, so that a name given out is also accepted back.
 * The functions keep no state between calls.
 */
#include "pages.hpp"

#include "template.hpp"

namespace orvane::demo {

std::optional<Skin> skinFromName(std::string_view name) {
    if (name.empty() || name == "main") return Skin::MainBoard;
    if (name == "coords") return Skin::Coordinates;
    if (name == "role") return Skin::Role;
    if (name == "dots") return Skin::Dots;
    if (name == "canvas") return Skin::Canvas;
    if (name == "discs") return Skin::Discs;
    if (name == "image") return Skin::Image;
    if (name == "scrolled") return Skin::Scrolled;
    if (name == "scrolled-canvas") return Skin::ScrolledCanvas;
    return std::nullopt;
}

std::string_view skinName(Skin skin) {
    switch (skin) {
    case Skin::MainBoard:
        return "main";
    case Skin::Coordinates:
        return "coords";
    case Skin::Role:
        return "role";
    case Skin::Dots:
        return "dots";
    case Skin::Canvas:
        return "canvas";
    case Skin::Discs:
        return "discs";
    case Skin::Image:
        return "image";
    case Skin::Scrolled:
        return "scrolled";
    // Leaves the switch for the return below, so every path returns a name; a value without a case
    // would also come out as "scrolled-canvas".
    case Skin::ScrolledCanvas:
        break;
    }
    return "scrolled-canvas";
}

// Unlike a skin name, empty text has no default here and gives nothing.
std::optional<FrameLayout> frameLayoutFromName(std::string_view name) {
    if (name == "same") return FrameLayout::Same;
    if (name == "game") return FrameLayout::Game;
    if (name == "nested") return FrameLayout::Nested;
    if (name == "none") return FrameLayout::None;
    return std::nullopt;
}

std::string_view frameLayoutName(FrameLayout layout) {
    switch (layout) {
    case FrameLayout::Same:
        return "same";
    case FrameLayout::Game:
        return "game";
    case FrameLayout::Nested:
        return "nested";
    case FrameLayout::None:
        break;
    }
    return "none";
}

// Copies the page in one pass, putting values in place of {{name}}. With x = "1", "a{{x}}b" has
// `open` at 1 and `close` at 4, goes on at 6 and gives "a1b". Inserted text is not searched again,
// so braces inside a value stay as they are.
std::string fillTemplate(std::string_view page,
                         std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out;
    out.reserve(page.size());
    std::size_t at = 0;
    while (at < page.size()) {
        const auto open = page.find("{{", at);
        if (open == std::string_view::npos) break;
        const auto close = page.find("}}", open + 2);
        // A "{{" that is never closed is plain text, copied with the tail.
        if (close == std::string_view::npos) break;
        const std::string_view name = page.substr(open + 2, close - open - 2);
        out.append(page.substr(at, open - at));
        bool known = false;
        // The first pair with a matching key wins.
        for (const auto& [key, value] : values) {
            if (key == name) {
                out.append(value);
                known = true;
                break;
            }
        }
        // An unknown name keeps its braces.
        if (!known) out.append(page.substr(open, close + 2 - open));
        at = close + 2;
    }
    // `at` is at most page.size(), so substr cannot throw; a page ending in a placeholder adds an
    // empty tail.
    out.append(page.substr(at));
    return out;
}

} // namespace orvane::demo
