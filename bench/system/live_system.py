#!/usr/bin/env python3
"""Runs the whole system as a user does: the demo table, orvane with its browser and tivra, from
build/bin, in a sandbox folder (its own HOME, TMPDIR and settings) on a virtual display. Hands dealt
through the demo's control API are followed to /api/svgdata, to /api/predict's scored history and to
tivra's log.

    bench/system/live_system.py [--hands 30] [--build build] [--before OTHER_BUILD] [--mode both|push|polling]
        measures: median and p95 time from a dealt hand to each of the three, and orvane's and
        tivra's memory and CPU share while idle and while live; with tivra on the push channel
        (/api/live) and with tivra polling (TIVRA_NO_LIVE=1), one whole run each, side by side.
        --before runs another build's programs in the same turns, so that a change is measured
        before and after under the same load.
    bench/system/live_system.py --check --hands 5 --screenshot out.png
        the end-to-end test: fails unless every hand reaches all three, and tivra through the push
        channel, and the ties dealt after them reach tivra's summary as the table counts them, then
        saves a screenshot of tivra's window.
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import time

from common import System, cpu_seconds, http, load_average, percentile, rss_mib, wait_for

KEY = "BenchKeyBenchKeyBenchKey1"
DEMO_PORT = 18095


def road_count():
    status, body = http("GET", "http://127.0.0.1:8081/api/svgdata", headers={"X-API-Key": KEY})
    return len(json.loads(body)) if status == 200 else -1


def newest_turn():
    status, body = http("GET", "http://127.0.0.1:8081/api/predict", headers={"X-API-Key": KEY})
    if status != 200:
        return 0
    history = json.loads(body)["history"]
    return history[0]["turn"] if history else 0


def summary_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return sum(1 for line in f if "[TAVEN][SUMMARY] Last" in line)
    except OSError:
        return 0


def table_ties():
    status, body = http("GET", f"http://127.0.0.1:{DEMO_PORT}/api/tables/1")
    return json.loads(body)["counts"]["tie"] if status == 200 else -1


def shown_ties(path):
    """The tie count of the last summary tivra logged ("... | 타이: 3 (12%)"), or None."""
    last = None
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if "[TAVEN][SUMMARY] 총 게임: " in line:
                    last = line
    except OSError:
        return None
    return last.rsplit("타이: ", 1)[1].split()[0] if last else None


def deal_ties(control, log):
    """Deals hands with ties between them; answers the table's own tie count and tivra's summary's."""
    http("POST", control + "/force", json.dumps({"outcomes": "TBTTPT"}))
    http("POST", control + "/deal", json.dumps({"count": 6}))
    wait_for(lambda: table_ties() > 0 and shown_ties(log) == str(table_ties()), 20)
    return table_ties(), shown_ties(log)


def usage(pids, seconds, during=None):
    start = {name: cpu_seconds(pid) for name, pid in pids.items()}
    began = time.monotonic()
    while time.monotonic() - began < seconds:
        if during:
            during()
        time.sleep(1)
    elapsed = time.monotonic() - began
    return {name: (100 * (cpu_seconds(pid) - start[name]) / elapsed, rss_mib(pid)) for name, pid in pids.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hands", type=int, default=30)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    parser.add_argument("--before", help="another build whose programs run in the same turns, for comparison")
    parser.add_argument("--check", action="store_true", help="fail unless every hand shows up everywhere")
    parser.add_argument("--screenshot", help="where to save a picture of tivra's window")
    parser.add_argument("--mode", choices=("both", "push", "polling"), default="both",
                        help="how tivra follows the service (the check uses the push channel)")
    args = parser.parse_args()
    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))
    if args.check:
        run(args, bin_dir, True)
        return
    modes = ["push", "polling"] if args.mode == "both" else [args.mode]
    builds = [("now", bin_dir)] + ([("before", os.path.abspath(os.path.join(args.before, "bin")))] if args.before else [])
    columns = [(build, mode) for mode in modes for build, _ in builds]
    results = {}
    for mode in modes:
        for build, folder in builds:
            results[(build, mode)] = run(args, folder, mode == "push")

    print(f"hands: {args.hands}, machine load {load_average()}" + "".join(
        f"   {(mode if len(builds) == 1 else build + ' ' + mode):>32s}" for build, mode in columns))
    for name in ("/api/svgdata", "/api/predict history", "tivra log"):
        row = f"dealt -> {name:22s}"
        for column in columns:
            values = results[column]["times"][name]
            row += (f"   median {statistics.median(values):6.0f} ms  p95 {percentile(values, 0.95):6.0f} ms ({len(values):2d})"
                    if values else f"   {'never seen':>32s}")
        print(row)
    for phase in ("idle", "live"):
        for name in ("orvane", "tivra"):
            row = f"{phase:5s} {name:7s}"
            for column in columns:
                cpu, rss = results[column][phase][name]
                row += f"   {'':6s}CPU {cpu:5.1f} %   RSS {rss:6.1f} MiB"
            print(row)


def run(args, bin_dir, push):
    settings = {"apiKey": KEY, "tokenSigningKey": "BenchSigningKeyBenchSignin"}
    with System(bin_dir, "orvane-live-", DEMO_PORT, f"http://127.0.0.1:{DEMO_PORT}/?autoopen=1", settings,
                display=":57", env={} if push else {"TIVRA_NO_LIVE": "1"}) as system:
        control, tivra_log = system.control, system.env["TIVRA_LOG_FILE"]
        # Ten hands without ties so that predictions start, then wait for the table window's road.
        system.deal("PBPBBPPBPB")
        if wait_for(lambda: road_count() >= 10, 60) is None:
            sys.exit("the road never reached /api/svgdata; see " + system.orvane_log)
        wait_for(lambda: newest_turn() == 0 and road_count() >= 10, 5)
        pids = {"orvane": system.orvane.pid, "tivra": system.tivra_pid()}
        if not args.check:
            time.sleep(3)
            idle = usage(pids, 10)

        to_road, to_predict, to_client = [], [], []
        for i in range(args.hands):
            count = road_count()
            lines = summary_lines(tivra_log)
            http("POST", control + "/force", json.dumps({"outcomes": "P" if i % 3 else "B"}))
            dealt = time.monotonic()
            http("POST", control + "/deal")
            seen = wait_for(lambda: road_count() > count, 10)
            scored = wait_for(lambda: newest_turn() >= count + 1, 10)
            shown = wait_for(lambda: summary_lines(tivra_log) > lines, 10)
            if seen:
                to_road.append(1000 * (seen - dealt))
            if scored:
                to_predict.append(1000 * (scored - dealt))
            if shown:
                to_client.append(1000 * (shown - dealt))
            # A pause of its own length each time, so that hands do not fall at one point of the
            # table page's polling cycle every time.
            time.sleep(0.3 + random.random() * 0.2)

        if args.check:
            ties = deal_ties(control, tivra_log)
            check(args, system, to_road, to_predict, to_client, ties)
            return None

        def deal_now():
            http("POST", control + "/deal")
        live = usage(pids, 10, deal_now)
        return {"times": {"/api/svgdata": to_road, "/api/predict history": to_predict, "tivra log": to_client},
                "idle": idle, "live": live}


def check(args, system, to_road, to_predict, to_client, ties):
    failures = []
    table, shown = ties
    if table < 4 or shown != str(table):
        failures.append(f"the table shows {table} ties and tivra's summary {shown}")
    for name, values in (("/api/svgdata", to_road), ("/api/predict history", to_predict), ("tivra log", to_client)):
        if len(values) != args.hands:
            failures.append(f"{args.hands - len(values)} of {args.hands} dealt hands never reached {name}")
    with open(system.env["TIVRA_LOG_FILE"], encoding="utf-8", errors="replace") as f:
        tivra_log = f.read()
    for line in ("[TAVEN][SUMMARY] Last: ", "[TAVEN][PREDICT_UPDATE] Next game - 3차 다항 회귀: Player ",
                 "[TAVEN] Live channel connected"):
        if line not in tivra_log:
            failures.append(f"tivra never logged {line!r}")
    # Every hand came through the push channel: it never dropped back to polling.
    if "[TAVEN] Live channel lost; polling" in tivra_log:
        failures.append("tivra lost its push channel")
    if args.screenshot:
        # Without a window manager the browser window covers tivra; the service keeps serving the
        # last road without it, so it is closed for the picture.
        subprocess.run(["pkill", "-f", "user-data-dir=" + system.box], check=False)
        time.sleep(2)
        subprocess.run(["import", "-window", "root", args.screenshot], env=system.env, check=False)
        if not os.path.exists(args.screenshot):
            failures.append("no screenshot was taken")
        if system.orvane.poll() is not None:
            failures.append("orvane ended when its browser was closed")
    print(f"{args.hands} hands followed; tivra's log has {tivra_log.count('[TAVEN][SUMMARY] Last')} summaries; "
          f"ties: the table {table}, tivra {shown}")
    if failures:
        print("\n".join(failures))
        with open(system.orvane_log, encoding="utf-8", errors="replace") as f:
            print(f.read()[-3000:])
        sys.exit(1)


if __name__ == "__main__":
    main()
