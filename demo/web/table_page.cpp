/*
 * Builds the table window's HTML, with the felt drawn by its own script and the scoreboard left to
 * a frame. The page is served with a full state in it, so it draws at once; after that the script
 * polls the table's JSON, replaces `state`, works out `dealAt` anew and calls render. The
 * countdown runs apart from this, once per animation frame, from the same two variables. A new
 * poll is set only after the last has finished, so requests do not overlap, and a failed one
 * leaves the old state on show.
 */
#include "pages.hpp"
#include "template.hpp"

namespace orvane::demo {
namespace {

// The table window: the felt with the last coup's cards; the scoreboard lives in the frame below it.
constexpr std::string_view tableTemplate = R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{{NAME}} - Baccarat</title>
<style>
:root { --banker: #ec2024; --player: #1f6fff; --tie: #1f9d55; --gold: #d4b06a; }
* { box-sizing: border-box; }
html, body { margin: 0; height: 100%; background: #0c1116; color: #f1ead6;
  font: 14px/1.3 "Segoe UI", "Noto Sans", "Helvetica Neue", Arial, sans-serif; }
body { display: flex; flex-direction: column; }
header { display: flex; align-items: center; gap: 18px; padding: 10px 18px; background: linear-gradient(#1d252e, #121920);
  border-bottom: 1px solid #3a3222; white-space: nowrap; }
header .name { font-size: 18px; font-weight: 700; color: var(--gold); letter-spacing: .04em; }
header .meta { color: #b9b19c; font-size: 13px; }
header .spacer { flex: 1; }
.pill { padding: 2px 10px; border-radius: 10px; font-size: 11px; font-weight: 700; letter-spacing: .1em; }
.pill.live { background: #1f9d55; color: #fff; } .pill.paused { background: #d97706; color: #fff; }
.timer { width: 160px; height: 6px; border-radius: 3px; background: #2a333d; overflow: hidden; }
.timer i { display: block; height: 100%; width: 0; background: linear-gradient(90deg, #d4b06a, #f3dfa6); }
.felt { position: relative; flex: 0 0 auto; height: 370px; overflow: hidden;
  background: radial-gradient(ellipse 75% 110% at 50% 0%, #1d8a4e 0%, #126b3a 45%, #0b4a28 80%, #083a1f 100%); }
.felt::before { content: ""; position: absolute; left: 6%; right: 6%; top: -300px; height: 600px; border-radius: 50%;
  border: 2px solid rgba(240, 215, 150, .35); }
.felt .brand { position: absolute; left: 0; right: 0; top: 14px; text-align: center; font: 700 13px/1 Georgia, serif;
  letter-spacing: .5em; color: rgba(240, 220, 160, .55); }
.sides { position: absolute; left: 0; right: 0; top: 56px; display: flex; justify-content: center; gap: 70px; }
.side { width: 380px; text-align: center; }
.side h2 { margin: 0 0 12px; font: 700 20px/1 Georgia, serif; letter-spacing: .3em; }
.side.player h2 { color: #8fb6ff; } .side.banker h2 { color: #ff8f8f; }
.side.win h2 { text-shadow: 0 0 14px currentColor; }
.total { display: inline-block; min-width: 44px; margin-top: 14px; padding: 4px 12px; border-radius: 18px;
  font: 700 22px/1.2 Georgia, serif; background: rgba(0, 0, 0, .35); border: 2px solid rgba(255, 255, 255, .25); }
.side.player.win .total { background: var(--player); border-color: #a9c6ff; }
.side.banker.win .total { background: var(--banker); border-color: #ffb0b0; }
.cards { display: flex; justify-content: center; align-items: center; gap: 8px; height: 118px; }
.slot { width: 74px; height: 104px; border-radius: 8px; border: 2px dashed rgba(240, 220, 160, .3); }
.card { position: relative; width: 74px; height: 104px; border-radius: 8px; background: linear-gradient(#ffffff, #f1ede4);
  box-shadow: 0 3px 8px rgba(0, 0, 0, .45); color: #1a1a1a; font-family: Georgia, serif; animation: deal .4s ease-out both; }
.card.red { color: #c8102e; }
.card .rank { position: absolute; left: 7px; top: 5px; font-size: 20px; font-weight: 700; line-height: 1; }
.card .small { position: absolute; left: 8px; top: 27px; font-size: 15px; line-height: 1; }
.card .pip { position: absolute; left: 0; right: 0; top: 36px; text-align: center; font-size: 40px; line-height: 1; }
.card.third { transform: rotate(90deg); margin: 0 14px; animation-name: dealThird; }
@media (prefers-reduced-motion: reduce) { .card, .card.third { animation: none; } }
@keyframes deal { from { opacity: 0; transform: translateY(-40px) scale(.9); } to { opacity: 1; transform: none; } }
@keyframes dealThird { from { opacity: 0; transform: translateY(-40px) rotate(90deg); } to { opacity: 1; transform: rotate(90deg); } }
.result { position: absolute; left: 50%; top: 300px; transform: translateX(-50%); padding: 6px 26px; border-radius: 20px;
  font: 700 17px/1.2 Georgia, serif; letter-spacing: .14em; background: rgba(0, 0, 0, .45); border: 1px solid rgba(240, 220, 160, .4);
  white-space: nowrap; }
.result.B { color: #ffb3b3; } .result.P { color: #b3ccff; } .result.T { color: #9ff0bf; }
iframe { flex: 1 1 auto; width: 100%; min-height: 300px; border: 0; display: block; background: #fbfaf7; }
.lower { flex: 1 1 auto; display: flex; min-height: 300px; }
.lower iframe { width: auto; min-width: 0; }
.video { flex: 0 0 340px; display: block; background: #000; }
.video[hidden] { display: none; }
</style>
</head>
<body>
<header>
  <span class="name">{{NAME}}</span>
  <span class="meta" id="limits"></span>
  <span class="meta" id="shoe"></span>
  <span class="spacer"></span>
  <span class="meta" id="countdown"></span>
  <span class="timer"><i id="timer"></i></span>
  <span class="pill live" id="status">LIVE</span>
</header>
<div class="felt">
  <div class="brand">PUNTO BANCO &middot; EIGHT DECKS</div>
  <div class="sides">
    <div class="side player" id="player"><h2>PLAYER</h2><div class="cards"></div><div class="total">-</div></div>
    <div class="side banker" id="banker"><h2>BANKER</h2><div class="cards"></div><div class="total">-</div></div>
  </div>
  <div class="result" id="result">Waiting for the first hand</div>
</div>
<div class="lower">
<iframe id="roadFrame" name="roadFrame" title="Scoreboard" src="{{FRAMEURL}}"></iframe>
<canvas class="video" id="video" hidden></canvas>
</div>
<script>
"use strict";
const TABLE = {{TABLE}};
const VIDEO = {{VIDEO}};
let state = {{STATE}};
let dealAt = Date.now() + state.nextDealInMs;
const SUITS = { S: "\u2660", H: "\u2665", D: "\u2666", C: "\u2663" };
const RANKS = { A: "A", T: "10", J: "J", Q: "Q", K: "K" };

function cardEl(code, third) {
  const rank = RANKS[code[0]] || code[0], suit = SUITS[code[1]];
  const el = document.createElement("div");
  el.className = "card" + (code[1] === "H" || code[1] === "D" ? " red" : "") + (third ? " third" : "");
  for (const [cls, text] of [["rank", rank], ["small", suit], ["pip", suit]]) {
    const s = document.createElement("span");
    s.className = cls;
    s.textContent = text;
    el.appendChild(s);
  }
  return el;
}
function drawSide(id, cards, total, won, delayBase) {
  const side = document.getElementById(id);
  const box = side.querySelector(".cards");
  box.replaceChildren();
  if (!cards) {
    for (let i = 0; i < 2; i++) box.appendChild(Object.assign(document.createElement("div"), { className: "slot" }));
  } else {
    cards.forEach((code, i) => {
      const el = cardEl(code, i === 2);
      el.style.animationDelay = (i * 2 + delayBase) * 0.15 + "s";
      box.appendChild(el);
    });
  }
  side.querySelector(".total").textContent = cards ? total : "-";
  side.classList.toggle("win", !!won);
}
let drawnHand = "";
function render() {
  document.getElementById("limits").textContent = "Limits " + state.limits;
  document.getElementById("shoe").textContent = "Shoe " + state.shoe + " \u00b7 Hand " + state.hand +
                                                " \u00b7 " + state.cardsLeft + " cards left";
  const status = document.getElementById("status");
  status.textContent = state.paused ? "PAUSED" : "LIVE";
  status.className = "pill " + (state.paused ? "paused" : "live");
  const key = state.shoe + ":" + state.hand;
  if (key === drawnHand) return;
  drawnHand = key;
  const last = state.last, result = document.getElementById("result");
  drawSide("player", last && last.player, last && last.playerTotal, last && last.outcome === "P", 0);
  drawSide("banker", last && last.banker, last && last.bankerTotal, last && last.outcome === "B", 1);
  if (!last) {
    result.className = "result";
    result.textContent = state.shoe > 1 ? "New shoe \u00b7 place your bets" : "Waiting for the first hand";
  } else {
    result.className = "result " + last.outcome;
    result.textContent = last.outcome === "T" ? "TIE  " + last.playerTotal
      : (last.outcome === "B" ? "BANKER WINS  " + last.bankerTotal + " : " + last.playerTotal
                              : "PLAYER WINS  " + last.playerTotal + " : " + last.bankerTotal);
  }
}
function tickTimer() {
  const left = Math.max(0, dealAt - Date.now());
  const bar = document.getElementById("timer"), text = document.getElementById("countdown");
  if (state.paused) {
    bar.style.width = "0";
    text.textContent = "Dealing paused";
  } else {
    bar.style.width = (100 * (1 - left / state.intervalMs)).toFixed(1) + "%";
    text.textContent = state.cutCardOut ? "Changing the shoe" : "Next hand in " + Math.ceil(left / 1000) + " s";
  }
  requestAnimationFrame(tickTimer);
}
async function poll() {
  try {
    const reply = await fetch("/api/tables/" + TABLE, { cache: "no-store" });
    if (reply.ok) {
      state = await reply.json();
      dealAt = Date.now() + state.nextDealInMs;
      render();
    }
  } catch (e) {
    // The site is restarting; the next poll tries again.
  }
  // A live table shows a hand as it is dealt: asking ten times a second stands in for that.
  setTimeout(poll, 100);
}
// The dealer's camera beside the scoreboard: a picture that changes every frame, with red, blue and
// green chips the size of the scoreboard's marks sliding across it and grain over all of it.
function playVideo() {
  const canvas = document.getElementById("video"), g = canvas.getContext("2d");
  canvas.hidden = false;
  const chips = [["#d8262c", 15], ["#1f6fe0", 13], ["#1f9d55", 11], ["#e0262c", 9], ["#2a62d8", 17]];
  function frame(now) {
    const w = canvas.width = canvas.clientWidth, h = canvas.height = canvas.clientHeight, t = now / 1000;
    const light = g.createRadialGradient(w * (0.5 + 0.2 * Math.sin(t / 3)), h * 0.3, 10, w / 2, h / 2, w);
    light.addColorStop(0, "#5a4a3a"); light.addColorStop(1, "#0d0f12");
    g.fillStyle = light; g.fillRect(0, 0, w, h);
    const sway = 12 * Math.sin(t * 1.3);
    g.fillStyle = "#1b1e26"; g.fillRect(w / 2 - 70 + sway, h * 0.45, 140, h * 0.55);
    g.fillStyle = "#d9b38c"; g.beginPath(); g.ellipse(w / 2 + sway, h * 0.33, 34, 42, 0, 0, 2 * Math.PI); g.fill();
    g.fillStyle = "#f2f0ea"; g.fillRect(w / 2 - 60 + 50 * Math.sin(t * 2.1), h * 0.75, 44, 62);
    chips.forEach(([colour, r], i) => {
      const x = w / 2 + (w / 2 - 24) * Math.sin(t * (0.7 + i * 0.23) + i), y = h / 2 + (h / 2 - 24) * Math.cos(t * (0.5 + i * 0.17) + 2 * i);
      g.fillStyle = colour; g.beginPath(); g.arc(x, y, r, 0, 2 * Math.PI); g.fill();
      g.strokeStyle = "#ffffff"; g.lineWidth = 2; g.setLineDash([4, 4]); g.stroke(); g.setLineDash([]);
    });
    for (let i = 0; i < 400; i++) {
      g.fillStyle = `rgba(${Math.random() * 255 | 0},${Math.random() * 255 | 0},${Math.random() * 255 | 0},0.25)`;
      g.fillRect(Math.random() * w, Math.random() * h, 2, 2);
    }
    g.fillStyle = "#ff3b30"; g.font = "bold 12px Arial, sans-serif"; g.fillText("\u25cf LIVE", 10, 18);
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
}
render();
requestAnimationFrame(tickTimer);
setTimeout(poll, 100);
if (VIDEO) playVideo();
</script>
</body>
</html>
)PAGE";

} // namespace

// stateJson must have the fields writeTableState writes, since the script reads it like a polled
// reply. Cards are redrawn only when shoe and hand number change, so polling does not restart the
// dealing animation; the shoe is part of that key because hand numbers begin again with each shoe.
// Card delays alternate the sides: player 0 s, banker 0.15 s, player 0.3 s, banker 0.45 s. With an
// interval of 5000 ms and 2000 ms left, the bar stands at 60% and the text says 2 s.
std::string tablePage(int tableId, std::string_view tableName, std::string_view frameUrl, std::string_view stateJson,
                      bool video) {
    // Values go in unescaped, so each must suit its place: the name is HTML text in the title and
    // the header, the frame address sits in a double-quoted attribute, and the table number, state
    // and video flag are JavaScript. That is why the flag is spelled true or false. The keys must
    // match the names in the template's double braces. The list holds only views; the text made by
    // to_string lives until the end of this statement, long enough for fillTemplate to build the
    // string it returns.
    return fillTemplate(tableTemplate, {{"TABLE", std::to_string(tableId)},
                               {"NAME", tableName},
                               {"FRAMEURL", frameUrl},
                               {"STATE", stateJson},
                               {"VIDEO", video ? "true" : "false"}});
}

} // namespace orvane::demo
