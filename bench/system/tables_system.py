#!/usr/bin/env python3
"""Several tables at once, as a user who keeps eight table windows open: the demo table with eight
tables each dealing on its own clock, orvane reading every window (setting "tables": "all") through its
browser, and tivra beside it, from build/bin, in a sandbox folder on a virtual display.

    bench/system/tables_system.py [--tables 8] [--interval 2] [--seconds 120] [--build build]

For every hand dealt (on the table's own schedule, as the demo announces it) the time until the table's
/api/svgdata?table=ID shows it; orvane's own CPU share (the browser and tivra not counted) and its
memory over the whole run. Prints the figures and fails when the goals are missed: CPU under 20 % of
one core, memory under 40 MiB, median time to the road under 1.5 s.
"""

import argparse
import json
import os
import statistics
import sys
import time
import urllib.parse

from common import System, cpu_seconds, http, load_average, percentile, rss_mib, wait_for

KEY = "TablesBenchKeyTablesBench"
DEMO_PORT = 18096


def keyed(target):
    status, body = http("GET", "http://127.0.0.1:8081" + target, headers={"X-API-Key": KEY})
    return json.loads(body) if status == 200 else None


def demo_tables():
    status, body = http("GET", f"http://127.0.0.1:{DEMO_PORT}/api/tables")
    return json.loads(body)["tables"] if status == 200 else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tables", type=int, default=8)
    parser.add_argument("--interval", type=float, default=2.0, help="seconds between two hands of a table")
    parser.add_argument("--seconds", type=int, default=120, help="how long the tables deal while measured")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    args = parser.parse_args()
    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))

    settings = {"apiKey": KEY, "tokenSigningKey": "TablesBenchSigningKeyTable", "tables": "all"}
    with System(bin_dir, "orvane-tables-", DEMO_PORT, f"http://127.0.0.1:{DEMO_PORT}/", settings,
                display=f":{400 + os.getpid() % 400}", demo_interval=args.interval,
                demo_args=("--open-tables", str(args.tables))) as system:
        orvane = system.orvane
        ids = [f"http://127.0.0.1:{DEMO_PORT}/table/{n}" for n in range(1, args.tables + 1)]

        def all_read():
            listed = keyed("/api/tables") or []
            return sum(1 for t in listed if t["id"] in ids and t["hands"] > 0) == args.tables
        if wait_for(all_read, 120, step=0.2) is None:
            sys.exit(f"not every table reached /api/tables: {keyed('/api/tables')}; see {system.orvane_log}")

        latencies, missed, overtaken = [], 0, 0
        pending = {}  # table index -> (road length expected, when the hand was due)
        previous = demo_tables()
        previous_at = time.monotonic()
        peak_rss = 0.0
        cpu_start, started = cpu_seconds(orvane.pid), time.monotonic()
        next_demo_poll = started
        while time.monotonic() - started < args.seconds:
            now = time.monotonic()
            if now >= next_demo_poll:
                tables = demo_tables()
                polled_at = time.monotonic()
                next_demo_poll = polled_at + 0.1
                for i, (old, new) in enumerate(zip(previous[:args.tables], tables[:args.tables])):
                    if len(new["bigRoad"]["cells"]) == len(old["bigRoad"]["cells"]) and new["shoe"] == old["shoe"]:
                        continue
                    # The hand was due when the demo said it would be; it is dealt at most one clock tick
                    # (0.1 s) later, so the times below err on the long side.
                    due = previous_at + old["nextDealInMs"] / 1000
                    if i in pending:
                        overtaken += 1  # not shown before the table's next hand
                    pending[i] = (len(new["bigRoad"]["cells"]), due)
                previous, previous_at = tables, polled_at
                peak_rss = max(peak_rss, rss_mib(orvane.pid))
            for i, (expected, due) in list(pending.items()):
                road = keyed("/api/svgdata?table=" + urllib.parse.quote(ids[i], safe=""))
                if road is not None and len(road) == expected:
                    latencies.append(1000 * (time.monotonic() - due))
                    del pending[i]
                elif time.monotonic() - due > 10:
                    missed += 1
                    del pending[i]
            time.sleep(0.05)
        elapsed = time.monotonic() - started
        cpu = 100 * (cpu_seconds(orvane.pid) - cpu_start) / elapsed
        listed = keyed("/api/tables") or []

    p95 = percentile(latencies, 0.95) if latencies else float("nan")
    median = statistics.median(latencies) if latencies else float("nan")
    print(f"tables: {args.tables}, a hand every {args.interval:g} s each, {elapsed:.0f} s; "
          f"machine load {load_average()} on {os.cpu_count()} cores")
    print(f"dealt -> /api/svgdata?table=   median {median:6.0f} ms  p95 {p95:6.0f} ms  "
          f"({len(latencies)} hands; {overtaken} not shown before the next hand, {missed} never)")
    print(f"orvane                         CPU {cpu:5.1f} % of one core   peak RSS {peak_rss:5.1f} MiB")
    print(f"tables listed: {len(listed)}, reading: {sum(1 for t in listed if t['state'] == 'reading')}")
    failures = []
    if cpu >= 20:
        failures.append(f"orvane's CPU {cpu:.1f} % is not under 20 %")
    if peak_rss >= 40:
        failures.append(f"orvane's memory {peak_rss:.1f} MiB is not under 40 MiB")
    if not latencies or median >= 1500:
        failures.append(f"the median time to the road {median:.0f} ms is not under 1.5 s")
    if missed:
        failures.append(f"{missed} dealt hands never reached their table's road")
    if failures:
        print("\n".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
