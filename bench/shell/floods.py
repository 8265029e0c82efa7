#!/usr/bin/env python3
"""The real orvane under floods that share its work and its log, on loopback, in the sandbox of
front_limits.py (browser left out, so the road is empty and /api/predict answers the empty road).

    bench/shell/floods.py [--build build] [--seconds 10]
        1. log growth: bytes the log grows during a flood of unkeyed requests (GET /api/login and
           POST /api/predict from 512 connections) and during a keyed road flood (GET /api/svgdata,
           512 connections), each --seconds long;
        2. lanes: /api/predict latency (p50, p99, max) while 40 loops post bad logins (unknown names,
           so each costs a password check) and 4 loops export the archive, and the age of the road
           as a dashboard polling /api/svgdata once a second sees it (the longest gap between two
           road replies).
    --check fails when a figure misses its goal (log < 100 KB unkeyed, < 1 MB keyed; p99 < 50 ms and
    road age < 2 s, both with a margin of 4 for a loaded test machine).
"""

import argparse
import multiprocessing
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from front_limits import KEY, PORT, Service  # noqa: E402


def request(method, path, headers=(), body=b"", timeout=15):
    """One request on a new connection; (status, seconds), status 0 when it failed."""
    head = f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
    for name, value in headers:
        head += f"{name}: {value}\r\n"
    if body:
        head += f"Content-Length: {len(body)}\r\n"
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
            s.sendall(head.encode() + b"\r\n" + body)
            reply = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
    except OSError:
        return 0, time.monotonic() - start
    try:
        status = int(reply.split(b" ", 2)[1])
    except (IndexError, ValueError):
        status = 0
    return status, time.monotonic() - start


def loops(count, seconds, body):
    """`count` threads running body(n) until `seconds` have passed; returns the joined threads' list."""
    stop = time.monotonic() + seconds
    threads = [threading.Thread(target=lambda n=n: [body(n) for _ in iter(lambda: time.monotonic() < stop, False)])
               for n in range(count)]
    for t in threads:
        t.start()
    return threads


def log_growth(service, seconds, body):
    before = os.path.getsize(service.log_path)
    for t in loops(512, seconds, body):
        t.join()
    time.sleep(1.5)  # the last second's summary lines
    return os.path.getsize(service.log_path) - before


def unkeyed(n):
    if n % 2:
        request("GET", "/api/login", timeout=5)
    else:
        request("POST", "/api/predict", body=b"{}", timeout=5)


def keyed_road(n):
    request("GET", "/api/svgdata", [("X-API-Key", KEY)], timeout=5)


def lanes(seconds):
    stop = time.monotonic() + seconds
    predict, gaps, statuses = [], [], {}
    lock = threading.Lock()

    def bad_login(n):
        status, _ = request("POST", "/api/login", body=b'{"username":"nobody%d","password":"guess"}' % n)
        with lock:
            statuses[status] = statuses.get(status, 0) + 1

    def export(n):
        request("GET", "/api/export", [("X-API-Key", KEY)])

    def predictions():
        while time.monotonic() < stop:
            status, took = request("GET", "/api/predict", [("X-API-Key", KEY)])
            predict.append(took if status == 200 else float("inf"))
            time.sleep(0.05)

    def dashboard():
        # As the dashboard polls: one road request a second, each waiting for its answer (5 s at most).
        last = time.monotonic()
        while time.monotonic() < stop:
            status, took = request("GET", "/api/svgdata", [("X-API-Key", KEY)], timeout=5)
            now = time.monotonic()
            if status == 200:
                gaps.append(now - last)
                last = now
            time.sleep(max(0.0, 1.0 - took))
        gaps.append(time.monotonic() - last)

    # The load runs in a process of its own, so that its threads do not hold up the measuring ones
    # (Python runs one thread at a time).
    def load(out):
        for t in loops(40, seconds, bad_login) + loops(4, seconds, export):
            t.join()
        out.put(statuses)

    results = multiprocessing.Queue()
    background = multiprocessing.Process(target=load, args=(results,))
    background.start()
    watchers = [threading.Thread(target=predictions), threading.Thread(target=dashboard)]
    for t in watchers:
        t.start()
    for t in watchers:
        t.join()
    statuses = results.get()
    background.join()
    predict.sort()
    pick = lambda q: predict[min(len(predict) - 1, int(q * len(predict)))]
    return pick(0.5), pick(0.99), predict[-1], max(gaps), len(predict), statuses


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    margin = 4 if args.check else 1
    failures = []

    def report(name, value, goal, unit):
        ok = value < goal * margin
        print(f"{name:64s} {value:10.1f} {unit}  (goal < {goal:g} {unit}){'' if ok else '  FAILED'}")
        if not ok:
            failures.append(name)

    service = Service(args.build)
    try:
        grown = log_growth(service, args.seconds, unkeyed)
        report(f"log growth, {args.seconds:g} s unkeyed flood, 512 connections", grown / 1000, 100, "KB")
        grown = log_growth(service, args.seconds, keyed_road)
        report(f"log growth, {args.seconds:g} s keyed road flood, 512 connections", grown / 1000, 1000, "KB")
        if not service.alive():
            failures.append("the service ended")
    finally:
        service.close()

    service = Service(args.build)
    try:
        # A user, so that a login for an unknown name costs a password check as a known one does.
        with open(os.path.join(service.dir, "work", "users.json"), "w") as f:
            f.write('[{"id":1,"username":"kim","password":"one"}]')
        quiet = []
        for _ in range(50):
            status, took = request("GET", "/api/predict", [("X-API-Key", KEY)])
            quiet.append(took if status == 200 else float("inf"))
            time.sleep(0.05)
        quiet.sort()
        print(f"{'/api/predict p50, p99 without load (for scale)':64s} {quiet[25] * 1000:10.1f} ms "
              f"{quiet[-1] * 1000:.1f} ms")
        p50, p99, worst, road_age, count, statuses = lanes(max(args.seconds, 10))
        print(f"  {count} predictions; login replies by status: {dict(sorted(statuses.items()))}")
        report("/api/predict p50 during 40 login loops and 4 export loops", p50 * 1000, 50, "ms")
        report("/api/predict p99 during 40 login loops and 4 export loops", p99 * 1000, 50, "ms")
        print(f"{'/api/predict slowest':64s} {worst * 1000:10.1f} ms")
        report("road age seen by a dashboard polling once a second", road_age * 1000, 2000, "ms")
        if not service.alive():
            failures.append("the service ended")
    finally:
        service.close()

    if failures:
        print("failed: " + "; ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
