#!/usr/bin/env python3
"""Measures two builds in the same run, in turns (now, before, now, before, ...), so that a change is
seen before and after under the same load, and prints the figures side by side with their ratio.

    bench/compare_builds.py --before OTHER_BUILD [--build build] [--runs 3] benchmark NAME [--filter REGEX]
        a Google Benchmark program of build/bench (engine_bench, backtest_bench, ...): each benchmark's
        median real and processor time per iteration over the runs.
    bench/compare_builds.py --before OTHER_BUILD [--build build] [--runs 3] backtest [--shoes 20000] [--jobs 2]
        orvane-backtest as a whole process: wall and processor time (median over the runs), and whether
        both builds wrote the same report byte for byte (they must, for the same seed).

OTHER_BUILD is another build folder of this project, for example a worktree of the commit before the
change built with scripts/build.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def timed(command):
    """Runs a command; answers its wall and processor seconds and what it wrote."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    began = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    wall = time.monotonic() - began
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} ended with {done.returncode}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, done.stdout


def in_turns(runs, commands):
    """Every command once per round, the rounds one after the other."""
    results = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            results[name].append(timed(command))
    return results


def ratio(now, before):
    return f"{now / before:6.3f}" if before else "     -"


def compare_benchmark(args, builds):
    commands = {name: [os.path.join(folder, "bench", args.name), "--benchmark_format=json",
                       f"--benchmark_filter={args.filter}"] for name, folder in builds.items()}
    for command in commands.values():
        if not os.access(command[0], os.X_OK):
            sys.exit(f"{command[0]} is missing: cmake --build <build> --target {args.name}")
    runs = in_turns(args.runs, commands)
    figures = {}  # (benchmark, build) -> [(real, cpu, unit)]
    order = []
    for name, results in runs.items():
        for _, _, out in results:
            for b in json.loads(out)["benchmarks"]:
                if b.get("run_type", "iteration") != "iteration":
                    continue
                if b["name"] not in order:
                    order.append(b["name"])
                figures.setdefault((b["name"], name), []).append((b["real_time"], b["cpu_time"], b["time_unit"]))
    print(f"{args.name}, {args.runs} runs of each build in turns, machine load {load_average()}")
    print(f"{'benchmark':40s} {'now real':>12s} {'before real':>12s} {'ratio':>6s}   {'now cpu':>12s} {'before cpu':>12s} {'ratio':>6s}")
    for bench in order:
        now, before = figures.get((bench, "now"), []), figures.get((bench, "before"), [])
        if not now or not before:
            continue
        unit = now[0][2]
        nr, nc = statistics.median(r for r, _, _ in now), statistics.median(c for _, c, _ in now)
        br, bc = statistics.median(r for r, _, _ in before), statistics.median(c for _, c, _ in before)
        print(f"{bench:40s} {nr:9.2f} {unit:2s} {br:9.2f} {unit:2s} {ratio(nr, br)}   "
              f"{nc:9.2f} {unit:2s} {bc:9.2f} {unit:2s} {ratio(nc, bc)}")


def compare_backtest(args, builds):
    commands = {name: [os.path.join(folder, "bin", "orvane-backtest"), "--shoes", str(args.shoes), "--jobs",
                       str(args.jobs), "--seed", str(args.seed), "--format", "json"] for name, folder in builds.items()}
    runs = in_turns(args.runs, commands)
    same = len({out for results in runs.values() for _, _, out in results}) == 1
    print(f"orvane-backtest --shoes {args.shoes} --jobs {args.jobs}, {args.runs} runs of each build in turns, "
          f"machine load {load_average()}")
    wall = {name: statistics.median(w for w, _, _ in results) for name, results in runs.items()}
    cpu = {name: statistics.median(c for _, c, _ in results) for name, results in runs.items()}
    print(f"{'':10s} {'now':>10s} {'before':>10s} {'ratio':>6s}")
    print(f"{'wall':10s} {wall['now']:8.2f} s {wall['before']:8.2f} s {ratio(wall['now'], wall['before'])}")
    print(f"{'processor':10s} {cpu['now']:8.2f} s {cpu['before']:8.2f} s {ratio(cpu['now'], cpu['before'])}")
    print("reports: " + ("the same, byte for byte" if same else "DIFFERENT"))
    if not same:
        sys.exit(1)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--before", required=True, help="the other build folder")
    parser.add_argument("--runs", type=int, default=3)
    what = parser.add_subparsers(dest="what", required=True)
    bench = what.add_parser("benchmark")
    bench.add_argument("name")
    bench.add_argument("--filter", default=".")
    backtest = what.add_parser("backtest")
    backtest.add_argument("--shoes", type=int, default=20000)
    backtest.add_argument("--jobs", type=int, default=2)
    backtest.add_argument("--seed", type=int, default=20261215)
    args = parser.parse_args()
    builds = {"now": os.path.abspath(args.build), "before": os.path.abspath(args.before)}
    if args.what == "benchmark":
        compare_benchmark(args, builds)
    else:
        compare_backtest(args, builds)


if __name__ == "__main__":
    main()
