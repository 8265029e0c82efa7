#!/usr/bin/env python3
"""Runs the whole system as a user does: the demo table, orvane with its browser and tivra, from
build/bin, in a sandbox folder (its own HOME, TMPDIR and settings) on a virtual display. Hands dealt
through the demo's control API are followed to /api/svgdata, to /api/predict's scored history and to
tivra's log.

    bench/system/live_system.py [--hands 30] [--build build] [--mode both|push|polling]
        measures: median and p95 time from a dealt hand to each of the three, and orvane's and
        tivra's memory and CPU share while idle and while live; with tivra on the push channel
        (/api/live) and with tivra polling (TIVRA_NO_LIVE=1), one whole run each, side by side.
    bench/system/live_system.py --check --hands 5 --screenshot out.png
        the end-to-end test: fails unless every hand reaches all three, and tivra through the push
        channel, and the ties dealt after them reach tivra's summary as the table counts them, then
        saves a screenshot of tivra's window.
"""

import argparse
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from common import cpu_seconds, http, rss_mib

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


def wait_for(predicate, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if predicate():
            return time.monotonic()
        time.sleep(0.005)
    return None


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


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hands", type=int, default=30)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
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
    results = {mode: run(args, bin_dir, mode == "push") for mode in modes}

    print(f"hands: {args.hands}" + "".join(f"   {mode:>32s}" for mode in modes))
    for name in ("/api/svgdata", "/api/predict history", "tivra log"):
        row = f"dealt -> {name:22s}"
        for mode in modes:
            values = results[mode]["times"][name]
            row += (f"   median {statistics.median(values):6.0f} ms  p95 {percentile(values, 0.95):6.0f} ms ({len(values):2d})"
                    if values else f"   {'never seen':>32s}")
        print(row)
    for phase in ("idle", "live"):
        for name in ("orvane", "tivra"):
            row = f"{phase:5s} {name:7s}"
            for mode in modes:
                cpu, rss = results[mode][phase][name]
                row += f"   {'':6s}CPU {cpu:5.1f} %   RSS {rss:6.1f} MiB"
            print(row)


def run(args, bin_dir, push):
    box = tempfile.mkdtemp(prefix="orvane-live-")
    env = dict(os.environ, HOME=box, TMPDIR=box, XDG_CONFIG_HOME=os.path.join(box, "config"),
               ORVANE_SETTINGS=os.path.join(box, "settings.json"),
               ORVANE_START_URL=f"http://127.0.0.1:{DEMO_PORT}/?autoopen=1",
               TIVRA_LOG_FILE=os.path.join(box, "tivra.log"))
    if not push:
        env["TIVRA_NO_LIVE"] = "1"
    with open(env["ORVANE_SETTINGS"], "w") as f:
        json.dump({"apiKey": KEY, "tokenSigningKey": "BenchSigningKeyBenchSignin"}, f)
    procs = []
    try:
        if not os.environ.get("DISPLAY"):
            env["DISPLAY"] = ":57"
            procs.append(subprocess.Popen(["Xvfb", ":57", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            time.sleep(1)
        demo = subprocess.Popen([os.path.join(bin_dir, "demo-table"), "--port", str(DEMO_PORT), "--interval", "3600"],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(demo)
        wait_for(lambda: http("GET", f"http://127.0.0.1:{DEMO_PORT}/control/history")[0] == 200, 10)
        control = f"http://127.0.0.1:{DEMO_PORT}/control"
        http("POST", control + "/pause")

        orvane_log = open(os.path.join(box, "orvane.log"), "w")
        orvane = subprocess.Popen([os.path.join(bin_dir, "orvane")], env=env, cwd=box,
                                  stdout=subprocess.DEVNULL, stderr=orvane_log, start_new_session=True)
        procs.append(orvane)
        # Ten hands without ties so that predictions start, then wait for the table window's road.
        http("POST", control + "/force", json.dumps({"outcomes": "PBPBBPPBPB"}))
        http("POST", control + "/deal", json.dumps({"count": 10}))
        if wait_for(lambda: road_count() >= 10, 60) is None:
            sys.exit("the road never reached /api/svgdata; see " + os.path.join(box, "orvane.log"))
        wait_for(lambda: newest_turn() == 0 and road_count() >= 10, 5)
        tivra_pid = int(subprocess.check_output(["pgrep", "-n", "-P", str(orvane.pid), "tivra"]).decode().split()[0])
        pids = {"orvane": orvane.pid, "tivra": tivra_pid}
        if not args.check:
            time.sleep(3)
            idle = usage(pids, 10)

        to_road, to_predict, to_client = [], [], []
        for i in range(args.hands):
            count = road_count()
            lines = summary_lines(env["TIVRA_LOG_FILE"])
            http("POST", control + "/force", json.dumps({"outcomes": "P" if i % 3 else "B"}))
            dealt = time.monotonic()
            http("POST", control + "/deal")
            seen = wait_for(lambda: road_count() > count, 10)
            scored = wait_for(lambda: newest_turn() >= count + 1, 10)
            shown = wait_for(lambda: summary_lines(env["TIVRA_LOG_FILE"]) > lines, 10)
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
            ties = deal_ties(control, env["TIVRA_LOG_FILE"])
            check(args, box, env, orvane, to_road, to_predict, to_client, ties)
            return None

        def deal_now():
            http("POST", control + "/deal")
        live = usage(pids, 10, deal_now)
        return {"times": {"/api/svgdata": to_road, "/api/predict history": to_predict, "tivra log": to_client},
                "idle": idle, "live": live}
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM) if p is procs[-1] else p.terminate()
                except ProcessLookupError:
                    pass
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        # The browser is left running by design when orvane ends; this run's browser goes with its sandbox.
        subprocess.run(["pkill", "-f", box], check=False)
        shutil.rmtree(box, ignore_errors=True)


def check(args, box, env, orvane, to_road, to_predict, to_client, ties):
    failures = []
    table, shown = ties
    if table < 4 or shown != str(table):
        failures.append(f"the table shows {table} ties and tivra's summary {shown}")
    for name, values in (("/api/svgdata", to_road), ("/api/predict history", to_predict), ("tivra log", to_client)):
        if len(values) != args.hands:
            failures.append(f"{args.hands - len(values)} of {args.hands} dealt hands never reached {name}")
    with open(env["TIVRA_LOG_FILE"], encoding="utf-8", errors="replace") as f:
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
        subprocess.run(["pkill", "-f", "user-data-dir=" + box], check=False)
        time.sleep(2)
        subprocess.run(["import", "-window", "root", args.screenshot], env=env, check=False)
        if not os.path.exists(args.screenshot):
            failures.append("no screenshot was taken")
        if orvane.poll() is not None:
            failures.append("orvane ended when its browser was closed")
    print(f"{args.hands} hands followed; tivra's log has {tivra_log.count('[TAVEN][SUMMARY] Last')} summaries; "
          f"ties: the table {table}, tivra {shown}")
    if failures:
        print("\n".join(failures))
        with open(os.path.join(box, "orvane.log"), encoding="utf-8", errors="replace") as f:
            print(f.read()[-3000:])
        sys.exit(1)


if __name__ == "__main__":
    main()
