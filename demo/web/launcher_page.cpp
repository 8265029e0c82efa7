#include "pages.hpp"
#include "template.hpp"

namespace orvane::demo {
namespace {

// What an operator's site puts between its page and the game provider's: a frame of its own origin
// that only loads the game.
constexpr std::string_view launcherTemplate = R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Game launcher</title>
<style>
html, body { margin: 0; height: 100%; background: #10161d; }
iframe { display: block; width: 100%; height: 100%; border: 0; }
</style>
</head>
<body>
<iframe id="gameFrame" name="gameFrame" title="Game" src="{{FRAMEURL}}"></iframe>
</body>
</html>
)PAGE";

} // namespace

std::string launcherPage(std::string_view frameUrl) { return fillTemplate(launcherTemplate, {{"FRAMEURL", frameUrl}}); }

} // namespace orvane::demo
