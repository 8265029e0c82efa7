/*
 * Builds the scoreboard page by filling a fixed HTML text with the table number, the skin, a
 * column limit and the table's present state. The browser draws that embedded state at once,
 * without waiting for a request, then asks for the table's state again 100 ms after the previous
 * request has finished, so requests from one page do not overlap. A new state, a resize and, in
 * the ring skins, a 500 ms blink all go through the same draw function, which paints the whole
 * canvas afresh from the state it holds.
 */
#include "pages.hpp"
#include "template.hpp"

namespace orvane::demo {
namespace {

// The scoreboard drawn as pixels only, as game engines draw theirs: the Big road, a bead plate and the
// three derived roads on one canvas (or, in the image skin, a PNG image of it). Nothing in the
// document says where a cell is; the cell size follows the frame's size.
constexpr std::string_view canvasTemplate = R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Scoreboard</title>
<style>
html, body { margin: 0; height: 100%; overflow: hidden; font: 12px/1.25 "Noto Sans", Arial, sans-serif; }
body.light { background: #fbfaf7; color: #27303a; } body.dark { background: #151b22; color: #e6dfcc; }
.head { padding: 6px 12px; font-weight: 700; letter-spacing: .1em; }
#board { display: block; }
</style>
</head>
<body>
<div class="head" id="head">BIG ROAD</div>
<canvas id="board"></canvas><img id="picture" alt="scoreboard" hidden>
<script>
"use strict";
const TABLE = {{TABLE}};
const SKIN = "{{SKIN}}";
// The Big road columns the board shows, the newest; 0: every column.
const SHOWN = {{SHOWN}};
let state = {{STATE}};
const DISCS = SKIN === "discs";
const SETS = {
  light: { B: "#e0262c", P: "#1f6fe0", T: "#1f9d55", bg: "#ffffff", grid: "#dfe3e8", text: "#ffffff" },
  dark: { B: "#ff5252", P: "#4a8dff", T: "#2ecc71", bg: "#1d232b", grid: "#333c47", text: "#1d232b" },
};
const C = DISCS ? SETS.dark : SETS.light;
const GRID = !DISCS;
document.body.className = DISCS ? "dark" : "light";
const canvas = document.getElementById("board"), picture = document.getElementById("picture");
const g = canvas.getContext("2d");
if (SKIN === "image") { canvas.hidden = true; picture.hidden = false; }

function mark(x, y, size, colour, disc, alpha) {
  const r = size * 0.4;
  g.save();
  g.globalAlpha = alpha;
  g.beginPath();
  g.arc(x + size / 2, y + size / 2, disc ? r : r - size * 0.05, 0, 2 * Math.PI);
  if (disc) { g.fillStyle = colour; g.fill(); }
  else { g.lineWidth = Math.max(1.5, size * 0.1); g.strokeStyle = colour; g.stroke(); }
  g.restore();
}
function slash(x, y, size, count) {
  g.beginPath(); g.moveTo(x + size * 0.2, y + size * 0.8); g.lineTo(x + size * 0.8, y + size * 0.2);
  g.lineWidth = Math.max(1.5, size * 0.09); g.strokeStyle = C.T; g.lineCap = "round"; g.stroke();
  if (count > 1) {
    g.fillStyle = C.T; g.font = `bold ${Math.round(size * 0.34)}px Arial, sans-serif`; g.textAlign = "right";
    g.fillText(String(count), x + size - 1, y + size - 2);
  }
}
function grid(x, y, cols, size) {
  if (!GRID) return;
  g.strokeStyle = C.grid; g.lineWidth = 1;
  for (let i = 0; i <= cols; i++) { g.beginPath(); g.moveTo(x + i * size + 0.5, y); g.lineTo(x + i * size + 0.5, y + 6 * size); g.stroke(); }
  for (let j = 0; j <= 6; j++) { g.beginPath(); g.moveTo(x, y + j * size + 0.5); g.lineTo(x + cols * size, y + j * size + 0.5); g.stroke(); }
}

let blinkOn = true;
function draw() {
  const width = Math.max(320, window.innerWidth);
  const road = state.bigRoad;
  const all = road.cells.length ? Math.max(...road.cells.map(c => c.x)) + 1 : 1;
  const first = SHOWN ? Math.max(0, all - SHOWN) : 0, used = all - first;
  const cells = road.cells.filter(c => c.x >= first).map(c => Object.assign({}, c, { x: c.x - first }));
  // Cells as large as the frame allows, from 14 to 40 pixels, every column of the shoe in view.
  const byHeight = Math.floor((window.innerHeight - 40) / 12.5);
  const byWidth = Math.floor((width - 16) / Math.max(24, used + 2));
  const cell = Math.max(14, Math.min(40, byHeight, byWidth)), small = Math.floor(cell / 2), gap = Math.ceil(cell / 2);
  canvas.width = width; canvas.height = 12 * cell + 3 * gap;
  g.fillStyle = C.bg; g.fillRect(0, 0, canvas.width, canvas.height);

  const ox = 8, oy = gap, cols = Math.floor((width - 16) / cell);
  grid(ox, oy, cols, cell);
  if (road.cells.length === 0 && road.leadingTies > 0) slash(ox, oy, cell, road.leadingTies);
  cells.forEach((c, i) => {
    const newest = i === cells.length - 1 && !DISCS;
    mark(ox + c.x * cell, oy + c.y * cell, cell, C[c.side], DISCS, newest && !blinkOn ? 0.45 : 1);
    const ties = c.ties + (i === 0 && first === 0 ? road.leadingTies : 0);
    if (ties > 0) slash(ox + c.x * cell, oy + c.y * cell, cell, ties);
  });

  // The bead plate: every hand in reading order, ties too, the newest 72.
  const by = oy + 6 * cell + gap, letters = state.outcomes.split("").slice(-72);
  grid(ox, by, 12, cell);
  letters.forEach((l, i) => {
    const x = ox + Math.floor(i / 6) * cell, y = by + (i % 6) * cell;
    mark(x, y, cell, C[l], true, 1);
    g.fillStyle = C.text; g.font = `bold ${Math.round(cell * 0.45)}px Arial, sans-serif`; g.textAlign = "center";
    g.textBaseline = "middle"; g.fillText(l, x + cell / 2, y + cell / 2 + 1);
  });

  // The derived roads at half the step, beside the bead plate.
  const dx = ox + 12 * cell + gap;
  [["bigEye", 0, 0], ["small", 0, 3 * cell + gap], ["cockroach", Math.floor((width - dx) / 2), 3 * cell + gap]]
    .forEach(([key, ax, ay]) => {
      const x0 = dx + ax, y0 = by + ay;
      for (const m of state[key]) {
        const colour = m.red ? C.B : C.P, x = x0 + m.x * small, y = y0 + m.y * small;
        if (key === "cockroach") {
          g.beginPath(); g.moveTo(x + small * 0.2, y + small * 0.8); g.lineTo(x + small * 0.8, y + small * 0.2);
          g.lineWidth = 2; g.strokeStyle = colour; g.stroke();
        } else mark(x, y, small, colour, key === "small", 1);
      }
    });
  if (SKIN === "image") picture.src = canvas.toDataURL("image/png");
}

async function poll() {
  try {
    const reply = await fetch("/api/tables/" + TABLE, { cache: "no-store" });
    if (reply.ok) {
      state = await reply.json();
      draw();
    }
  } catch (e) {
    // The site is restarting; the next poll tries again.
  }
  // A live table shows a hand as it is dealt: asking ten times a second stands in for that.
  setTimeout(poll, 100);
}

draw();
window.addEventListener("resize", draw);
if (!DISCS && SKIN !== "image") setInterval(() => { blinkOn = !blinkOn; draw(); }, 500);
setTimeout(poll, 100);
</script>
</body>
</html>
)PAGE";

} // namespace

// The script works out the cell size again at each draw. In a frame of 1280 by 900 with 10 columns
// used, the height allows 68 pixels and the width 52, so the cap of 40 applies: derived cells are
// 20, gaps 20 and the canvas is 540 high. With 60 columns the width allows 1264 / 62, so cells
// shrink to 20, derived cells and gaps to 10, and the canvas to 270. The bead plate holds 72 hands
// in 12 columns of 6, so from the 73rd hand on all letters move up by one place.
std::string canvasRoadPage(int tableId, Skin skin, std::string_view stateJson) {
    // SKIN is set between quotes in the script, while SHOWN and STATE stand there bare, so
    // stateJson must be one complete JSON value. The script compares SKIN with "discs" and
    // "image"; other names get rings on a light board. For the image skin the hidden canvas is
    // still painted, then copied into the picture as a PNG. SHOWN is 0 for all columns. With a
    // limit of 20 and 25 columns in use, columns 0 to 4 are dropped and column 5 is drawn at the
    // left edge; ties from before the first win are then left out too.
    return fillTemplate(canvasTemplate, {{"TABLE", std::to_string(tableId)},
                                         {"SKIN", skinName(skin)},
                                         {"SHOWN", std::to_string(skin == Skin::ScrolledCanvas ? scrolledColumns : 0)},
                                         {"STATE", stateJson}});
}

} // namespace orvane::demo
