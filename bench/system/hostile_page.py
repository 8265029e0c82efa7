#!/usr/bin/env python3
"""A game page that works against the reader, as a hostile or careless site would, with the demo table's
road in a frame of it: orvane with its browser and tivra from build/bin, in a sandbox folder on a virtual
display. Hands are dealt through the demo's control API and followed to /api/svgdata.

    bench/system/hostile_page.py [--hands 12] [--build build] [--pages plain,stringify,console] [--frame-site other]

Pages:
    plain      the frame and nothing else: the baseline
    stringify  the page's JSON.stringify answers 300 MiB, and Array.prototype.map is gone
    console    the page logs 20 MiB to its console every 200 ms

The page is served as 127.0.0.1, the site of the road's frame, so that the browser runs both in one
process; with --frame-site other it is served as localhost, and the frame runs in a process of its own.

For each page: how many dealt hands reached /api/svgdata, the median and longest time from a hand
dealt to the road served, orvane's largest memory (RSS) and its CPU share over the run, the
browser's CPU share (every process of this run's browser; of that, its renderers and its main
process) and the load average at the end, without which the other figures mean little on a shared
machine. --check fails unless every hand is read on every page.
"""

import argparse
import http.server as web
import json
import os
import statistics
import sys
import threading
import time

from common import (System, browser_kind, cpu_seconds, http, load_average, process_group, processes_naming, rss_mib,
                    wait_for)

KEY = "HostileBenchKeyHostileBen"
DEMO_PORT = 18097
PAGE_PORT = 18098

HOSTILE = {
    "plain": "",
    "stringify": "JSON.stringify = function () { return 'x'.repeat(300 * 1024 * 1024); };"
                 " Array.prototype.map = undefined;",
    "console": "const chunk = 'x'.repeat(20 * 1024 * 1024);"
               " setInterval(function () { console.log(chunk); }, 200);",
}


def page_server(page):
    """Serves the lobby, which opens the table window, and the table window: the demo's road in a
    frame, beside the page's own script."""
    table = (f"<!doctype html><html><head><title>Hostile table</title><script>{HOSTILE[page]}</script></head>"
             f"<body><iframe id=\"road\" src=\"http://127.0.0.1:{DEMO_PORT}/table/1/road\""
             " width=\"1200\" height=\"420\"></iframe></body></html>")
    # The window watch settles five seconds after the first page has loaded; a window opened before
    # that would go unseen.
    lobby = ("<!doctype html><html><body><script>setTimeout(() => window.open('/table', '_blank',"
             " 'popup=yes,width=1280,height=900'), 7000);</script></body></html>")

    class Pages(web.BaseHTTPRequestHandler):
        def do_GET(self):
            body = (table if self.path.startswith("/table") else lobby).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = web.ThreadingHTTPServer(("127.0.0.1", PAGE_PORT), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def road_count():
    status, body = http("GET", "http://127.0.0.1:8081/api/svgdata", headers={"X-API-Key": KEY})
    return len(json.loads(body)) if status == 200 else -1


def run(args, bin_dir, page):
    pages = page_server(page)
    settings = {"apiKey": KEY, "tokenSigningKey": "HostileSigningKeyHostileS"}
    try:
        host = "localhost" if args.frame_site == "other" else "127.0.0.1"
        with System(bin_dir, "orvane-hostile-", DEMO_PORT, f"http://{host}:{PAGE_PORT}/", settings) as system:
            orvane = system.orvane
            system.deal("PBPBBPPBPB")
            waited, cpu_before_road = time.monotonic(), cpu_seconds(orvane.pid)
            if wait_for(lambda: road_count() >= 10, 60) is None:
                print(f"{page}: the road never reached /api/svgdata; orvane's log ends:\n" +
                      "".join(system.log_lines()[-12:]), flush=True)
                # orvane's CPU share over the wait, from its start.
                return {"times": [], "rss": rss_mib(orvane.pid), "browser": {}, "load": load_average(),
                        "cpu": 100 * (cpu_seconds(orvane.pid) - cpu_before_road) / (time.monotonic() - waited)}

            # The browser runs in a process group of its own; its helpers do not name the sandbox.
            groups = {os.getpgid(p) for p in processes_naming(system.box)} - {orvane.pid}
            browser = {p: browser_kind(p) for g in groups for p in process_group(g)}
            orvane_cpu, browser_cpu = cpu_seconds(orvane.pid), {p: cpu_seconds(p) for p in browser}
            began = time.monotonic()
            largest, times = rss_mib(orvane.pid), []
            for i in range(args.hands):
                count = road_count()
                dealt = time.monotonic()
                system.deal("P" if i % 3 else "B")
                seen = wait_for(lambda: road_count() > count, 10)
                if seen:
                    times.append(1000 * (seen - dealt))
                # Between hands the page keeps working against the reader.
                until = time.monotonic() + 1.5
                while time.monotonic() < until:
                    largest = max(largest, rss_mib(orvane.pid))
                    time.sleep(0.05)
            elapsed = time.monotonic() - began
            by_kind = {}
            for p, kind in browser.items():
                try:
                    by_kind[kind] = by_kind.get(kind, 0.0) + 100 * (cpu_seconds(p) - browser_cpu[p]) / elapsed
                except OSError:
                    pass
            return {"times": times, "rss": largest,
                    "cpu": 100 * (cpu_seconds(orvane.pid) - orvane_cpu) / elapsed,
                    "browser": by_kind, "load": load_average()}
    finally:
        pages.shutdown()
        pages.server_close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hands", type=int, default=12)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    parser.add_argument("--pages", default="plain,stringify,console")
    parser.add_argument("--frame-site", choices=("same", "other"), default="same",
                        help="the road's frame of the page's own site (one browser process) or of another")
    parser.add_argument("--check", action="store_true", help="fail unless every hand is read on every page")
    args = parser.parse_args()
    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))
    failures = []
    print(f"hands: {args.hands}")
    for page in args.pages.split(","):
        r = run(args, bin_dir, page)
        t = r["times"]
        timing = f"median {statistics.median(t):6.0f} ms  longest {max(t):6.0f} ms" if t else "never read"
        browser = r["browser"]
        print(f"{page:10s} read {len(t):2d}   {timing}   orvane RSS ≤ {r['rss']:5.1f} MiB  CPU {r['cpu']:5.1f} %"
              f"   browser CPU {sum(browser.values()):6.1f} % (renderers {browser.get('renderer', 0.0):5.1f} %,"
              f" main {browser.get('browser', 0.0):5.1f} %)   load {r['load']}", flush=True)
        if len(t) != args.hands:
            failures.append(f"{page}: {args.hands - len(t)} of {args.hands} hands never reached /api/svgdata")
    if args.check and failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
