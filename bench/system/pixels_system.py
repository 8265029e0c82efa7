#!/usr/bin/env python3
"""One table read from the window's pixels, against the same table read from its document in the same
run: the demo table, orvane with its browser and tivra from build/bin, in a sandbox folder on a
virtual display, once per skin. The machine may be shared: run it in a network namespace of its own,
which also gives it a port 8081 of its own, and read every figure beside the load average printed
with it.

    testing/own_network bench/system/pixels_system.py [--hands 30] [--seconds 30] [--skins main,canvas,discs,image]

Per skin (main, the document's road, is the baseline; canvas, discs and image are drawn as pixels
only): hands dealt one at a time are followed to /api/svgdata, the median and p95 time from a hand
dealt to the road served; then for --seconds, a hand dealt every five seconds, the CPU share of orvane
and of its browser (every process of this run's browser), and what each pixel skin adds to the
baseline's. Fails unless every hand is served, the median is under 500 ms, p95 under 800 ms, and the
added CPU under 10 % of one core.
"""

import argparse
import json
import os
import statistics
import sys
import time

from common import System, cpu_seconds, http, processes_naming

KEY = "PixelsBenchKeyPixelsBench"
DEMO_PORT = 18099
HANDS = "PBBPBPPBBBPBPPPBBPBPBBPPPBPBPBBPPBPPBBPB"


def served():
    status, body = http("GET", "http://127.0.0.1:8081/api/svgdata", headers={"X-API-Key": KEY})
    return "".join(r.get("Text", "?") for r in json.loads(body)) if status == 200 else None


def source():
    status, body = http("GET", "http://127.0.0.1:8081/api/reading", headers={"X-API-Key": KEY})
    return json.loads(body).get("source") if status == 200 else None


def wait_for(predicate, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if predicate():
            return time.monotonic()
        time.sleep(0.005)
    return None


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def load():
    return os.getloadavg()[0]


def run(args, bin_dir, skin):
    settings = {"apiKey": KEY, "tokenSigningKey": "PixelsBenchSigningKeyPixels"}
    start = f"http://127.0.0.1:{DEMO_PORT}/?autoopen=1&skin={skin}"
    with System(bin_dir, "orvane-pixels-", DEMO_PORT, start, settings, display=":59") as system:
        system.deal(HANDS[:10])
        if wait_for(lambda: served() == HANDS[:10], 90) is None:
            sys.exit(f"{skin}: the road never reached /api/svgdata; orvane's log ends:\n" +
                     "".join(system.log_lines()[-40:]))
        road, times, loads = HANDS[:10], [], []
        for outcome in HANDS[10:10 + args.hands]:
            time.sleep(1.0)
            road += outcome
            loads.append(load())
            dealt = time.monotonic()
            system.deal(outcome)
            seen = wait_for(lambda: served() == road, 10)
            if seen is None:
                sys.exit(f"{skin}: hand {len(road)} never served; served {served()}, dealt {road}")
            times.append(1000 * (seen - dealt))

        browser = [pid for pid in processes_naming(system.box) if pid != system.orvane.pid]
        orvane_cpu, browser_cpu = cpu_seconds(system.orvane.pid), sum(cpu_seconds(p) for p in browser)
        began, cpu_load = time.monotonic(), load()
        while time.monotonic() - began < args.seconds:
            time.sleep(5)
            system.deal("B")
        elapsed = time.monotonic() - began
        browser = [pid for pid in processes_naming(system.box) if pid != system.orvane.pid]
        return {
            "source": source(),
            "times": times,
            "load": statistics.mean(loads),
            "cpu load": (cpu_load + load()) / 2,
            "orvane": 100 * (cpu_seconds(system.orvane.pid) - orvane_cpu) / elapsed,
            "browser": 100 * (sum(cpu_seconds(p) for p in browser) - browser_cpu) / elapsed,
        }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hands", type=int, default=30)
    parser.add_argument("--seconds", type=int, default=30, help="how long the CPU share is measured")
    parser.add_argument("--skins", default="main,canvas,discs,image")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    args = parser.parse_args()
    args.hands = min(args.hands, len(HANDS) - 10)
    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))
    skins = args.skins.split(",")
    results = {skin: run(args, bin_dir, skin) for skin in skins}
    base = results.get("main")
    failed = []
    for skin in skins:
        r = results[skin]
        median, p95 = statistics.median(r["times"]), percentile(r["times"], 0.95)
        line = (f"{skin:7s} source {r['source'] or '-':6s}  dealt -> /api/svgdata median {median:5.0f} ms  "
                f"p95 {p95:5.0f} ms ({len(r['times'])} hands, load {r['load']:4.1f})  CPU orvane {r['orvane']:4.1f} %  "
                f"browser {r['browser']:5.1f} %")
        if base and skin != "main":
            added = r["orvane"] + r["browser"] - base["orvane"] - base["browser"]
            line += f"  added {added:+5.1f} %"
            if added >= 10:
                failed.append(f"{skin}: added CPU {added:.1f} %")
        print(line + f" (load {r['cpu load']:4.1f})")
        if skin != "main" and (median >= 500 or p95 >= 800):
            failed.append(f"{skin}: median {median:.0f} ms, p95 {p95:.0f} ms")
    if failed:
        sys.exit("missed: " + "; ".join(failed))


if __name__ == "__main__":
    main()
