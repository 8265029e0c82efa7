/*
 * Builds the lobby page: a fixed HTML text filled with the skins, the frame layouts, the
 * preselected skin and the number of tables to open unattended. In the browser the script asks for
 * the list of tables, waits 2 seconds after the request has finished and asks again. A table gets
 * its tile the first time it is listed, and later replies refresh that same tile. The two selects
 * are read at the moment a table is opened, by button or by countdown, so a change applies to the
 * next window and not to those already open.
 */
#include "pages.hpp"
#include "template.hpp"

namespace orvane::demo {
namespace {

// The lobby. A table opens in a window of its own, as on the sites this demo stands in for.
constexpr std::string_view lobbyTemplate = R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Baccarat lobby - demo table</title>
<style>
:root { --banker: #ec2024; --player: #0f6fff; --tie: #1f9d55; --gold: #d4b06a; }
* { box-sizing: border-box; }
body { margin: 0; min-height: 100vh; background: radial-gradient(ellipse at top, #1b2631, #0b1015 70%); color: #efe7d2;
  font: 15px/1.4 "Segoe UI", "Noto Sans", "Helvetica Neue", Arial, sans-serif; }
header { padding: 28px 40px 8px; }
h1 { margin: 0; font: 700 30px/1.2 Georgia, serif; color: var(--gold); letter-spacing: .06em; }
header p { margin: 6px 0 0; color: #a8a08c; }
#notice { margin: 14px 40px 0; padding: 10px 16px; border-radius: 8px; background: rgba(212, 176, 106, .14);
  border: 1px solid rgba(212, 176, 106, .45); }
#notice[hidden], #choice label[hidden] { display: none; }
#choice { margin: 14px 40px 0; color: #a8a08c; }
#choice label + label { margin-left: 20px; }
#choice select { margin-left: 8px; padding: 4px 8px; border-radius: 6px; background: #141b22; color: #efe7d2;
  border: 1px solid #2e3a44; font: inherit; }
.tables { display: grid; grid-template-columns: repeat(auto-fill, minmax(330px, 1fr)); gap: 24px; padding: 24px 40px 40px; }
.tile { border-radius: 14px; overflow: hidden; background: #141b22; border: 1px solid #2e3a44;
  box-shadow: 0 10px 30px rgba(0, 0, 0, .35); }
.tile .felt { height: 150px; padding: 14px 16px; background: radial-gradient(ellipse at 50% 0%, #1d8a4e, #0b4a28 85%);
  position: relative; }
.tile h2 { margin: 0; font: 700 20px/1.2 Georgia, serif; color: #f6e7bd; }
.tile .limits { color: #cfe7d6; font-size: 13px; }
.tile .mini { position: absolute; left: 16px; bottom: 12px; width: calc(100% - 32px); height: 62px; background: #fff;
  border-radius: 4px; }
.tile .body { display: flex; align-items: center; gap: 12px; padding: 12px 16px; }
.tile .stats { flex: 1; color: #b9b19c; font-size: 13px; }
.tile .stats b { color: #efe7d2; }
.dot { display: inline-block; width: 10px; height: 10px; border-radius: 50%; margin: 0 3px 0 8px; }
button { padding: 9px 18px; border: 0; border-radius: 8px; font: 700 14px/1 inherit; letter-spacing: .04em; cursor: pointer;
  background: linear-gradient(#e7c57f, #c49a48); color: #20170a; }
button:hover { filter: brightness(1.08); }
</style>
</head>
<body>
<header>
  <h1>Baccarat Lobby</h1>
  <p>A local demo site: real punto banco from eight shuffled decks. Tables open in a window of their own.</p>
</header>
<div id="choice"><label>Scoreboard <select id="skin"></select></label><label id="frameChoice" hidden>Scoreboard frame <select id="frame"></select></label></div>
<div id="notice" hidden></div>
<div class="tables" id="tables"></div>
<script>
"use strict";
const SKIN = "{{SKIN}}";
const SKINS = {{SKINS}};
const SKIN_LABELS = { main: "one board", coords: "cells by coordinates", role: "docked in the footer", dots: "dots",
                      canvas: "drawn on a canvas, rings", discs: "drawn on a canvas, filled discs", image: "an image",
                      scrolled: "the newest 20 columns", "scrolled-canvas": "the newest 20 columns, on a canvas" };
const AUTO_OPEN = {{AUTOOPEN}};
// The frame layouts this site can serve; the first is chosen at first.
const LAYOUTS = {{LAYOUTS}};
const LAYOUT_LABELS = { same: "from this site", game: "from the game origin",
                        nested: "from the game origin, inside a launcher frame", none: "no frame: the table is the scoreboard" };
const frameChoice = document.getElementById("frame");
for (const layout of LAYOUTS) {
  const option = document.createElement("option");
  option.value = layout;
  option.textContent = LAYOUT_LABELS[layout];
  frameChoice.appendChild(option);
}
document.getElementById("frameChoice").hidden = LAYOUTS.length < 2;
// The scoreboard a table opens with: the site's own at first.
const skinChoice = document.getElementById("skin");
for (const skin of SKINS) {
  const option = document.createElement("option");
  option.value = skin;
  option.textContent = SKIN_LABELS[skin] || skin;
  option.selected = skin === SKIN;
  skinChoice.appendChild(option);
}
const SVGNS = "http://www.w3.org/2000/svg";
const COLOR = { B: "#ec2024", P: "#0f6fff" };
const notice = document.getElementById("notice");
const tiles = {}, names = {};

function say(text) { notice.textContent = text; notice.hidden = false; }
function openTable(id, name) {
  // The plain layout keeps the table's address as it always was.
  const frame = frameChoice.value === "same" ? "" : "&frame=" + frameChoice.value;
  const w = window.open("/table/" + id + "?skin=" + skinChoice.value + frame, "_blank", "popup=yes,width=1280,height=900");
  if (w) say(name + " is open in a new window.");
  else say("The browser blocked the table window. Allow pop-ups for this site, then press Open table again.");
}
function tile(t) {
  const el = document.createElement("div");
  el.className = "tile";
  el.innerHTML = '<div class="felt"><h2></h2><div class="limits"></div><svg class="mini"></svg></div>' +
                 '<div class="body"><div class="stats"></div><button type="button">Open table</button></div>';
  el.querySelector("h2").textContent = t.name;
  el.querySelector("button").addEventListener("click", () => openTable(t.id, t.name));
  document.getElementById("tables").appendChild(el);
  return el;
}
function update(t) {
  const el = tiles[t.id] || (tiles[t.id] = tile(t));
  names[t.id] = t.name;
  el.querySelector(".limits").textContent = "Limits " + t.limits;
  const stats = el.querySelector(".stats");
  stats.replaceChildren();
  const line = document.createElement("div");
  line.innerHTML = "Shoe <b></b> &middot; Hand <b></b>";
  line.querySelectorAll("b")[0].textContent = t.shoe;
  line.querySelectorAll("b")[1].textContent = t.hand;
  stats.appendChild(line);
  const counts = document.createElement("div");
  for (const [key, color] of [["banker", COLOR.B], ["player", COLOR.P], ["tie", "#1f9d55"]]) {
    const d = document.createElement("span");
    d.className = "dot";
    d.style.background = color;
    counts.appendChild(d);
    counts.appendChild(document.createTextNode(t.counts[key]));
  }
  stats.appendChild(counts);
  // The last columns of the Big road, small, as a preview.
  const mini = el.querySelector(".mini"), cells = t.bigRoad.cells, cell = 10;
  const width = mini.getBoundingClientRect().width || 300, cols = Math.floor(width / cell);
  const lastCol = cells.length ? cells[cells.length - 1].x : 0, first = Math.max(0, lastCol - cols + 1);
  mini.replaceChildren();
  for (const c of cells) {
    if (c.x < first) continue;
    const r = document.createElementNS(SVGNS, "circle");
    r.setAttribute("cx", (c.x - first) * cell + cell / 2 + 1);
    r.setAttribute("cy", c.y * cell + cell / 2 + 1);
    r.setAttribute("r", 3.6);
    r.setAttribute("fill", "none");
    r.setAttribute("stroke", COLOR[c.side]);
    r.setAttribute("stroke-width", 1.6);
    mini.appendChild(r);
  }
}
async function poll() {
  try {
    const reply = await fetch("/api/tables", { cache: "no-store" });
    if (reply.ok) (await reply.json()).tables.forEach(update);
  } catch (e) {
    // The site is restarting; the next poll tries again.
  }
  setTimeout(poll, 2000);
}
poll();

// Unattended runs: a window opened before a watcher settles (it waits five seconds after the lobby has
// loaded) would go unseen, so the first table opens only after seven; more tables follow one by one.
if (AUTO_OPEN > 0) {
  window.addEventListener("load", () => {
    let left = 7;
    const what = AUTO_OPEN === 1 ? "the first table" : AUTO_OPEN + " tables";
    say("Opening " + what + " in " + left + " s\u2026");
    const timer = setInterval(() => {
      left -= 1;
      if (left > 0) { say("Opening " + what + " in " + left + " s\u2026"); return; }
      clearInterval(timer);
      openTable(1, names[1] || "The first table");
      for (let id = 2; id <= AUTO_OPEN; ++id)
        setTimeout(() => openTable(id, names[id] || "Table " + id), (id - 1) * 700);
    }, 1000);
  });
}
</script>
</body>
</html>
)PAGE";

} // namespace

// autoOpen is the number of tables to open, and 0 leaves the countdown out. The script opens ids 1
// up to that number without checking that they are listed, so the site needs that many tables.
// With 3, table 1 opens about seven seconds after the page has loaded, table 2 follows 700 ms
// later and table 3 another 700 ms after that. Give at least one layout: with none the frame
// select has no value and the table address gets an empty frame parameter.
std::string lobbyPage(int autoOpen, Skin skin, const std::vector<FrameLayout>& layouts) {
    // Becomes a JavaScript array. Nothing is escaped, so the layout names must be free of quotes
    // and backslashes.
    std::string names = "[";
    // The order matters: the browser preselects the first option, so the first layout is the
    // default. With a single layout the select is hidden but still holds the value that openTable
    // reads.
    for (FrameLayout layout : layouts) {
        // The text starts as "[", so its size is 1 just before the first name and the comma is
        // left out there. Two layouts give ["same", "game"], and an empty list gives [].
        if (names.size() > 1) names += ", ";
        // The script uses these names as keys for its labels and sends them as the frame
        // parameter; "same" is the exception and is left out of the address. Choosing "game" for
        // table 2 with the dots skin opens /table/2?skin=dots&frame=game. A new layout needs an
        // entry in LAYOUT_LABELS, which has no fallback.
        names += "\"" + std::string(frameLayoutName(layout)) + "\"";
    }
    names += "]";
    std::string skins = "[";
    // Lists the skins in the order of allSkins. The script marks the one equal to SKIN as
    // selected, so the site's own skin is preselected wherever it stands in the list. A skin
    // without a label is shown by its plain name.
    for (Skin each : allSkins) {
        if (skins.size() > 1) skins += ", ";
        skins += "\"" + std::string(skinName(each)) + "\"";
    }
    skins += "]";
    // SKIN is put between quotes in the script, while the other three stand bare and must be valid
    // JavaScript as they are. The tile previews need nothing from here, as they are drawn from the
    // polled state. A preview 300 pixels wide has room for 30 columns of 10; if the newest cell is
    // in column 41, drawing starts at column 12 and older cells are skipped.
    return fillTemplate(lobbyTemplate, {{"SKIN", skinName(skin)},
                                        {"SKINS", skins},
                                        {"AUTOOPEN", std::to_string(autoOpen)},
                                        {"LAYOUTS", names}});
}

} // namespace orvane::demo
