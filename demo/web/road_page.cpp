/*
 * Builds, as one HTML string, the page that shows a single table's roads. Four skins are handed on
 * to canvasRoadPage; the others share one template, whose script lays out the skeleton once, draws
 * the embedded state and then fetches new state from /api/tables/ 100 ms after the last attempt
 * ended. Each good reply rewrites the header, but the roads are redrawn only when the shoe number
 * or the outcomes text has changed, or after a resize, which clears the remembered key. The state
 * embedded here and the one the API serves go through the same drawing code, so both must have the
 * same shape.
 */
#include "pages.hpp"
#include "template.hpp"

namespace orvane::demo {
namespace {

// The scoreboard frame. Its markup is built by the script below from the table state, in the skin asked
// for; the cells carry the attributes a road reader looks for (see docs/development.md, "Demo table").
constexpr std::string_view roadTemplate = R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Scoreboard</title>
<style>
:root { --banker: #ec2024; --player: #0f6fff; --tie: #1f9d55; --grid: #dfe3e8; --ink: #27303a; --gold: #c9a45c; }
html, body { margin: 0; height: 100%; background: #10161d; overflow: hidden;
  font: 12px/1.25 "Segoe UI", "Noto Sans", "Helvetica Neue", Arial, sans-serif; color: var(--ink); }
#scoreboard { display: flex; flex-direction: column; height: 100%; background: #fbfaf7; }
.board-head { display: flex; align-items: center; gap: 16px; padding: 6px 12px; background: linear-gradient(#27313c, #1b232c);
  color: #eee6d2; border-bottom: 2px solid var(--gold); white-space: nowrap; }
.board-head .title { font-weight: 700; letter-spacing: .12em; text-transform: uppercase; color: var(--gold); font-size: 11px; }
.board-head .spacer { flex: 1; }
.count { display: inline-flex; align-items: center; gap: 5px; font-weight: 600; font-variant-numeric: tabular-nums; }
.count b { display: inline-block; width: 16px; height: 16px; border-radius: 50%; color: #fff; text-align: center;
  font: 700 10px/16px Arial, sans-serif; }
.count.banker b { background: var(--banker); } .count.player b { background: var(--player); } .count.tie b { background: var(--tie); }
.pill { padding: 1px 8px; border-radius: 9px; font-size: 10px; font-weight: 700; letter-spacing: .08em; }
.pill.live { background: #1f9d55; color: #fff; } .pill.paused { background: #d97706; color: #fff; }
.road-panel { position: relative; }
.road-scroll { overflow-x: auto; overflow-y: hidden; scrollbar-width: thin; }
svg.board { display: block; background-color: #fff;
  background-image: linear-gradient(var(--grid) 1px, transparent 1px), linear-gradient(90deg, var(--grid) 1px, transparent 1px); }
svg.board.big { border-bottom: 1px solid #c9ced6; }
.note { position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%); padding: 8px 18px; border-radius: 6px;
  background: rgba(23, 30, 38, .88); color: #f3ead2; font-weight: 600; letter-spacing: .03em; box-shadow: 0 4px 14px rgba(0,0,0,.25); }
.note[hidden] { display: none; }
.derived-row { display: flex; gap: 0; background: #f0ede5; }
.derived { flex: 1; min-width: 0; border-right: 1px solid #c9ced6; }
.derived:last-child { border-right: 0; }
.derived .label { padding: 3px 8px; font-size: 10px; font-weight: 700; letter-spacing: .1em; text-transform: uppercase;
  color: #6b5a35; background: #ece4d0; border-bottom: 1px solid #d8cdb1; }
.rightFooter.docked { display: flex; flex-direction: column; flex: 1; }
</style>
</head>
<body>
<div id="scoreboard"></div>
<script>
"use strict";
const TABLE = {{TABLE}};
const SKIN = "{{SKIN}}";
// The Big road columns the board shows, the newest; 0: every column.
const SHOWN = {{SHOWN}};
let state = {{STATE}};
const SVGNS = "http://www.w3.org/2000/svg";
const ROWS = 6;
// Cells grow with the frame, so that the board fills the window it is shown in.
let CELL = 28, SMALL = 14;
function fitCells() {
  SMALL = Math.max(10, Math.min(22, Math.floor((window.innerHeight - 64) / 18)));
  CELL = 2 * SMALL;
}
fitCells();
const COLOR = { B: "#ec2024", P: "#0f6fff", T: "#1f9d55" };

function html(tag, attrs, parent, text) {
  const e = document.createElement(tag);
  for (const k in attrs) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  if (parent) parent.appendChild(e);
  return e;
}
function svg(tag, attrs, parent, text) {
  const e = document.createElementNS(SVGNS, tag);
  for (const k in attrs) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  if (parent) parent.appendChild(e);
  return e;
}
function ring(size, r, t) {
  const c = size / 2, i = r - t;
  return `M${c - r},${c}a${r},${r} 0 1,0 ${2 * r},0a${r},${r} 0 1,0 ${-2 * r},0z` +
         `M${c - i},${c}a${i},${i} 0 1,0 ${2 * i},0a${i},${i} 0 1,0 ${-2 * i},0z`;
}
function disc(size, r) {
  const c = size / 2;
  return `M${c - r},${c}a${r},${r} 0 1,0 ${2 * r},0a${r},${r} 0 1,0 ${-2 * r},0z`;
}
const SLASH = "M2.5,10.2L3.8,11.5L11.5,3.8L10.2,2.5z";

// The skeleton of the board in this skin. Only the places of the attributes differ between skins.
const parts = (function build() {
  const root = document.getElementById("scoreboard");
  const head = html("div", { class: "board-head" }, root);
  html("span", { class: "title" }, head, "Big Road");
  const counts = {};
  for (const [key, letter] of [["banker", "B"], ["player", "P"], ["tie", "T"]]) {
    const c = html("span", { class: "count " + key }, head);
    html("b", {}, c, letter);
    counts[key] = html("span", {}, c, "0");
  }
  const hands = html("span", { class: "count" }, head);
  html("span", { class: "spacer" }, head);
  const status = html("span", { class: "pill live" }, head, "LIVE");
  const shoe = html("span", {}, head);

  const docked = SKIN === "role";
  const footer = html("div", { class: docked ? "rightFooter docked" : "rightFooter" });
  const panel = html("div", docked ? { class: "road-panel", "data-role": "Big-road" } : { class: "road-panel" },
                     docked ? footer : root);
  if (docked) root.appendChild(footer);
  const scroll = html("div", { class: "road-scroll" }, panel);
  const big = svg("svg", SKIN === "dots" ? { class: "board big", "data-role": "BigEye-road" }
                                         : { class: "board big big-road-board" }, scroll);
  const note = html("div", { class: "note", hidden: "" }, panel);
  if (!docked) root.appendChild(footer);

  const row = html("div", { class: "derived-row" }, footer);
  const derived = {};
  const roles = SKIN === "dots" ? ["BigEyeBoy-road", "Small-road", "Cockroach-road"]
                                : ["BigEye-road", "Small-road", "Cockroach-road"];
  [["bigEye", "Big Eye Boy"], ["small", "Small Road"], ["cockroach", "Cockroach Pig"]].forEach(([key, label], i) => {
    const box = html("div", { class: "derived", "data-role": roles[i] }, row);
    html("div", { class: "label" }, box, label);
    const sc = html("div", { class: "road-scroll" }, box);
    derived[key] = { scroll: sc, svg: svg("svg", { class: "board small" }, sc) };
  });
  return { counts, hands, status, shoe, scroll, big, note, derived };
})();

function sizeBoard(el, scroll, used, cell) {
  const visible = Math.max(1, Math.floor(scroll.clientWidth / cell));
  const cols = Math.max(visible, used + 2);
  el.setAttribute("width", cols * cell);
  el.setAttribute("height", ROWS * cell + 1);
  el.style.backgroundSize = cell + "px " + cell + "px";
  el.replaceChildren();
  return cols;
}

// A cell as a road reader expects it: an svg with data-type "coordinates" and its grid position.
function cell(parent, x, y, size) {
  const a = { "data-type": "coordinates", "data-x": x, "data-y": y, x: x * size, y: y * size, width: size, height: size };
  if (SKIN === "coords") a.class = "road-cell";
  return svg("svg", a, parent);
}
function roadItem(parent, name, size, shape, color, letter) {
  const item = svg("svg", { "data-type": "roadItem", name, width: size, height: size }, parent);
  const g = svg("g", {}, item);
  const inner = svg("svg", { viewBox: `0 0 ${size} ${size}`, width: size, height: size }, g);
  svg("path", { d: shape, fill: color, "fill-rule": "evenodd" }, inner);
  if (letter) svg("text", { x: size / 2, y: size * 0.63, "text-anchor": "middle", "font-size": size * 0.36,
                            "font-weight": 700, "font-family": "Arial, sans-serif", fill: color }, inner, letter);
  return item;
}
function tieMark(parent, ox, oy, count) {
  const g = svg("g", { class: "tie-mark" }, parent), u = CELL / 28;
  svg("line", { x1: ox + 6 * u, y1: oy + 22 * u, x2: ox + 22 * u, y2: oy + 6 * u, stroke: COLOR.T,
                "stroke-width": 2.6 * u, "stroke-linecap": "round" }, g);
  if (count > 1) svg("text", { x: ox + 22 * u, y: oy + 25.5 * u, "text-anchor": "middle", "font-size": 9 * u, "font-weight": 700,
                               "font-family": "Arial, sans-serif", fill: COLOR.T, stroke: "#fff", "stroke-width": 2.5,
                               "paint-order": "stroke" }, g, String(count));
}

function drawBigRoad() {
  const road = state.bigRoad, u = CELL / 28;
  // A long run's tail may reach further right than the newest hand.
  const used = road.cells.reduce((m, c) => Math.max(m, c.x + 1), 1);
  // A board that shows only its newest columns numbers them from the first one shown.
  const first = SHOWN ? Math.max(0, used - SHOWN) : 0;
  const cells = road.cells.filter(c => c.x >= first).map(c => Object.assign({}, c, { x: c.x - first }));
  sizeBoard(parts.big, parts.scroll, used - first, CELL);
  const dots = SKIN === "dots", shape = ring(CELL, 11 * u, 3 * u);
  if (road.cells.length === 0 && road.leadingTies > 0) {
    // Ties before the shoe's first win: a green mark on the first cell, which no reader counts as a hand.
    if (dots) {
      svg("circle", { cx: CELL / 2, cy: CELL / 2, r: 11 * u, fill: COLOR.T }, parts.big);
      tieMark(parts.big, 0, 0, road.leadingTies);
    } else {
      const c = cell(parts.big, 0, 0, CELL);
      roadItem(c, "tie", CELL, shape, COLOR.T, "T");
      tieMark(c, 0, 0, road.leadingTies);
    }
  }
  cells.forEach((c, i) => {
    const ties = c.ties + (i === 0 && first === 0 ? road.leadingTies : 0);
    const color = COLOR[c.side];
    if (dots) {
      const cx = c.x * CELL + CELL / 2, cy = c.y * CELL + CELL / 2;
      svg("circle", { cx, cy, r: 11 * u, fill: color }, parts.big);
      svg("text", { x: cx, y: cy + 3.6 * u, "text-anchor": "middle", "font-size": 10 * u, "font-weight": 700,
                    "font-family": "Arial, sans-serif", fill: "#fff" }, parts.big, c.side);
      if (ties > 0) {
        svg("circle", { cx: cx + 9 * u, cy: cy - 9 * u, r: 4.5 * u, fill: COLOR.T, stroke: "#fff", "stroke-width": u },
            parts.big);
        if (ties > 1) svg("text", { x: cx + 9 * u, y: cy - 6.5 * u, "text-anchor": "middle", "font-size": 7 * u,
                                    "font-weight": 700, "font-family": "Arial, sans-serif", fill: "#fff" },
                          parts.big, String(ties));
      }
    } else {
      const el = cell(parts.big, c.x, c.y, CELL);
      roadItem(el, c.side === "B" ? "banker" : "player", CELL, shape, color, c.side);
      if (ties > 0) tieMark(el, 0, 0, ties);
    }
  });
  parts.scroll.scrollLeft = parts.scroll.scrollWidth;
}

function drawDerived(key) {
  const part = parts.derived[key], marks = state[key], u = SMALL / 14;
  const shape = key === "bigEye" ? ring(SMALL, 5.2 * u, 1.7 * u) : key === "small" ? disc(SMALL, 5 * u) : "";
  const used = marks.reduce((m, c) => Math.max(m, c.x + 1), 1);
  sizeBoard(part.svg, part.scroll, used, SMALL);
  for (const m of marks) {
    const color = m.red ? COLOR.B : COLOR.P;
    if (SKIN === "dots") {
      const cx = m.x * SMALL + SMALL / 2, cy = m.y * SMALL + SMALL / 2;
      if (key === "cockroach")
        svg("path", { d: SLASH, fill: color, transform: `translate(${m.x * SMALL},${m.y * SMALL}) scale(${u})` },
            part.svg);
      else
        svg("circle", key === "bigEye" ? { cx, cy, r: 4.6 * u, fill: "none", stroke: color, "stroke-width": 1.7 * u }
                                       : { cx, cy, r: 5 * u, fill: color }, part.svg);
    } else {
      const c = cell(part.svg, m.x, m.y, SMALL);
      const item = roadItem(c, m.red ? "red" : "blue", SMALL, shape || SLASH, color, "");
      if (!shape) item.querySelector("path").setAttribute("transform", `scale(${u})`);
    }
  }
  part.scroll.scrollLeft = part.scroll.scrollWidth;
}

function drawHead() {
  parts.counts.banker.textContent = state.counts.banker;
  parts.counts.player.textContent = state.counts.player;
  parts.counts.tie.textContent = state.counts.tie;
  parts.hands.textContent = "Hands " + state.hand;
  parts.shoe.textContent = "Shoe " + state.shoe;
  parts.status.textContent = state.paused ? "PAUSED" : "LIVE";
  parts.status.className = "pill " + (state.paused ? "paused" : "live");
  let note = "";
  if (state.cutCardOut && state.hand > 0) note = "Cut card out: last hand of shoe " + state.shoe + ". Changing the shoe\u2026";
  else if (state.hand === 0) note = "Shoe " + state.shoe + " \u00b7 new shoe, place your bets";
  parts.note.textContent = note;
  parts.note.hidden = note === "";
}

let drawn = "";
function render() {
  drawHead();
  const key = state.shoe + ":" + state.outcomes;
  if (key === drawn) return;
  drawn = key;
  drawBigRoad();
  drawDerived("bigEye");
  drawDerived("small");
  drawDerived("cockroach");
}

async function poll() {
  try {
    const reply = await fetch("/api/tables/" + TABLE, { cache: "no-store" });
    if (reply.ok) {
      state = await reply.json();
      render();
    }
  } catch (e) {
    // The site is restarting; the next poll tries again.
  }
  // A live table shows a hand as it is dealt: asking ten times a second stands in for that.
  setTimeout(poll, 100);
}

render();
window.addEventListener("resize", () => { fitCells(); drawn = ""; render(); });
setTimeout(poll, 100);
</script>
</body>
</html>
)PAGE";

} // namespace

// stateJson has to be one complete JSON object with the fields the script reads: shoe, hand,
// outcomes, paused, cutCardOut, counts, bigRoad with its cells and leadingTies, and the lists
// bigEye, small and cockroach. If a list were missing, the first render would throw before the
// script reaches the line that starts the poll timer, and the page would never update. tableId
// must be an id the site serves, because the script puts it in the address it polls. When a poll
// gets no good reply, the board keeps its last state and the next poll tries again.
std::string roadPage(int tableId, Skin skin, std::string_view stateJson) {
    // These skins have to leave before the template is filled, because its script draws SVG only
    // and has no branch for them. The script compares the skin's name with "role", "dots" and
    // "coords"; under any other name it draws the plain form, nested cells on a board of class
    // big-road-board with no data-role on the panel. A new skin that is neither listed here nor
    // known to the script would get that plain form without an error. Scrolled stays with the
    // template, where the number of columns shown is what sets it apart.
    if (skin == Skin::Canvas || skin == Skin::Discs || skin == Skin::Image || skin == Skin::ScrolledCanvas)
        return canvasRoadPage(tableId, skin, stateJson);
    // The keys must match the markers in the template. TABLE, SHOWN and STATE stand there without
    // quotes, as two numbers and an object literal, while SKIN stands inside quotes. SHOWN is 0
    // for every column; otherwise the Big road is cut to its newest columns and renumbered. If 10
    // were shown of 14 used, the first column kept would be 4 and a cell at x 6 would be drawn at
    // x 2. Ties from before the first win are then left off, since they belong to the first cell
    // of the whole road. The three derived roads are not cut.
    return fillTemplate(roadTemplate, {{"TABLE", std::to_string(tableId)},
                                       {"SKIN", skinName(skin)},
                                       {"SHOWN", std::to_string(skin == Skin::Scrolled ? scrolledColumns : 0)},
                                       {"STATE", stateJson}});
}

} // namespace orvane::demo
