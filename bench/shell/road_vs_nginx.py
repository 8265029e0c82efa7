#!/usr/bin/env python3
"""The road endpoint beside nginx serving the same 600-record road bytes as a static file: wrk with 8
keep-alive connections against each in turn, on loopback, both with their access log on. Prints both
request rates, their ratio and both 99th-percentile latencies; with --before, the same for the road
server of an earlier build (another checkout's build folder) beside them, run in the same turns.

    bench/shell/road_vs_nginx.py [--build build] [--before OTHER_BUILD] [--seconds 10] [--rounds 3]

Installs nginx and wrk from Debian when they are missing (they serve this benchmark only).
"""

import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

KEY = "BenchKeyBenchKeyBenchKey1"


def ensure_tools():
    missing = [p for p, exe in (("nginx", "nginx"), ("wrk", "wrk")) if not shutil.which(exe)
               and not os.path.exists("/usr/sbin/" + exe)]
    if not missing:
        return
    run = [] if os.geteuid() == 0 else ["sudo", "-n"]
    subprocess.run(run + ["apt-get", "update", "-q"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(run + ["apt-get", "install", "-y", "-q", "--no-install-recommends"] + missing, check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, limit=10.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    raise SystemExit(f"nothing listens on port {port}")


def to_ms(text):
    value, unit = re.fullmatch(r"([\d.]+)(us|ms|s)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]


def wrk(port, seconds):
    out = subprocess.run(["wrk", "-t2", "-c8", f"-d{seconds}s", "--latency", "-H", f"X-API-Key: {KEY}",
                          f"http://127.0.0.1:{port}/api/svgdata"], check=True, capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = to_ms(re.search(r"^\s+99%\s+(\S+)", out, re.M).group(1))
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    if errors:
        raise SystemExit(f"{errors.group(1)} failed replies:\n{out}")
    return rate, p99


def nginx_config(folder, port):
    return f"""
daemon off;
worker_processes auto;
pid {folder}/nginx.pid;
error_log {folder}/nginx-error.log;
events {{ worker_connections 1024; }}
http {{
    access_log {folder}/nginx-access.log;
    client_body_temp_path {folder}/tmp; proxy_temp_path {folder}/tmp; fastcgi_temp_path {folder}/tmp;
    uwsgi_temp_path {folder}/tmp; scgi_temp_path {folder}/tmp;
    sendfile on;
    tcp_nopush on;
    server {{
        listen 127.0.0.1:{port};
        root {folder}/www;
        location = /api/svgdata {{ default_type application/json; }}
    }}
}}
"""


def start_road_server(build, folder, name, procs):
    port = free_port()
    with open(f"{folder}/{name}-access.log", "wb") as log:
        procs.append(subprocess.Popen([os.path.join(build, "bench", "road_server"), str(port),
                                       f"{folder}/{name}-svgdata"], stderr=log))
    wait_listening(port)
    return port


def access_lines(folder, name):
    with open(f"{folder}/{name}-access.log", "rb") as f:
        return sum(1 for line in f if "API 접근: /api/svgdata".encode() in line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--before", help="an earlier build folder whose road server runs beside")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=3, help="turns of each server; the medians are printed")
    args = parser.parse_args()
    ensure_tools()
    folder = tempfile.mkdtemp(prefix="road-vs-nginx-")
    os.chmod(folder, 0o755)  # nginx's workers run as an unprivileged user
    os.makedirs(f"{folder}/www/api")
    os.makedirs(f"{folder}/tmp")
    procs = []
    try:
        ports = {"road endpoint": start_road_server(args.build, folder, "orvane", procs)}
        os.replace(f"{folder}/orvane-svgdata", f"{folder}/www/api/svgdata")
        if args.before:
            ports["road, before"] = start_road_server(args.before, folder, "before", procs)
            with open(f"{folder}/before-svgdata", "rb") as a, open(f"{folder}/www/api/svgdata", "rb") as b:
                if a.read() != b.read():
                    raise SystemExit("the earlier build serves other road bytes")
        nginx_port = free_port()
        with open(f"{folder}/nginx.conf", "w") as f:
            f.write(nginx_config(folder, nginx_port))
        procs.append(subprocess.Popen(["nginx", "-c", f"{folder}/nginx.conf", "-e", f"{folder}/nginx-error.log"]))
        wait_listening(nginx_port)

        ports["nginx static"] = nginx_port

        for port in ports.values():
            wrk(port, 1)  # warm up
        # In turns, so that a machine whose speed drifts slows each alike.
        runs = {name: [] for name in ports}
        for _ in range(args.rounds):
            for name, port in ports.items():
                runs[name].append(wrk(port, args.seconds))
        size = os.path.getsize(f"{folder}/www/api/svgdata")
        print(f"road bytes: {size}, 8 connections, {args.rounds} turns of {args.seconds} s each, access logs on; medians")
        figures = {}
        for name, results in runs.items():
            rate = statistics.median(r for r, _ in results)
            p99 = statistics.median(p for _, p in results)
            figures[name] = (rate, p99)
            ratio = rate / statistics.median(r for r, _ in runs["nginx static"])
            print(f"{name:14s}: {rate:10.0f} requests/s  p99 {p99:6.2f} ms  {ratio:5.2f} x nginx")
        print(f"access lines written: {access_lines(folder, 'orvane')} (one per address and second)")
        ratio = figures["road endpoint"][0] / figures["nginx static"][0]
        road_p99 = figures["road endpoint"][1]
        print(f"ratio: {ratio:.2f} (goal >= 1.0), road p99 {road_p99:.2f} ms (goal < 2 ms)")
        return 0 if ratio >= 1.0 and road_p99 < 2 else 1
    finally:
        for p in procs:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
