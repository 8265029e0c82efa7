#!/usr/bin/env python3
"""The real orvane's HTTP front against crowds of peers on loopback, in a sandbox folder (its own HOME,
TMPDIR and settings, the browser left out, the test stand-in as its client). Every case is bounded in
connections and time and ends its service.

    bench/shell/front_limits.py [--build build]
        prints how long a new GET /api/svgdata takes with 3,000 idle connections open, with the
        descriptor limit at 64 and 100 idle connections open (set at the start, and lowered on the
        running service), during floods of 64 and 512
        connections, and with the service run as an unprivileged user under a low process limit.
    bench/shell/front_limits.py --check
        the same as a test: fails when the service ends, or a GET fails or takes longer than the goals
        (200 ms, 1 s) allow with a wide margin for a loaded machine.

Port 8081 must be free: the test runs in a network namespace of its own, or holds the port8081
resource lock. Running as an unprivileged user needs root (CI runs as root: root is exempt from the
process limit, so that case runs orvane as "nobody" through setpriv and lowers its process limit with
prlimit --pid once it is up).
"""

import argparse
import os
import pwd
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

KEY = "TestKeyTestKeyTestKey1234"
PORT = 8081
REQUEST = f"GET /api/svgdata HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: {KEY}\r\nConnection: close\r\n\r\n".encode()


class Service:
    """One orvane in a fresh sandbox; `prefix` runs it under prlimit/setpriv."""

    def __init__(self, build, prefix=(), owner=None):
        self.dir = tempfile.mkdtemp(prefix="orvane-front-")
        for sub in ("bin", "tmp", "work", "config"):
            os.makedirs(os.path.join(self.dir, sub))
        shutil.copy(os.path.join(build, "bin", "orvane"), os.path.join(self.dir, "bin", "orvane"))
        shutil.copy(os.path.join(build, "tests", "fake_client"), os.path.join(self.dir, "bin", "tivra"))
        with open(os.path.join(self.dir, "settings.json"), "w") as f:
            f.write('{"apiKey":"%s","tokenSigningKey":"SigningKeySigningKey123456"}' % KEY)
        if owner is not None:
            os.chmod(self.dir, 0o755)
            for root, dirs, files in os.walk(self.dir):
                for name in dirs + files:
                    os.chown(os.path.join(root, name), owner, owner)
            os.chown(self.dir, owner, owner)
        env = {"HOME": self.dir, "TMPDIR": os.path.join(self.dir, "tmp"),
               "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
               "ORVANE_SETTINGS": os.path.join(self.dir, "settings.json"), "ORVANE_DISABLE_BROWSER": "1",
               "PATH": "/usr/bin:/bin:/usr/sbin:/sbin"}
        self.log_path = os.path.join(self.dir, "orvane.log")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(list(prefix) + [os.path.join(self.dir, "bin", "orvane")], env=env,
                                         cwd=os.path.join(self.dir, "work"), stdout=subprocess.DEVNULL, stderr=log,
                                         start_new_session=True)
        deadline = time.monotonic() + 15
        while "웹 서버 시작" not in self.log():
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise SystemExit("orvane did not start:\n" + self.log())
            time.sleep(0.05)

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def alive(self):
        return self.proc.poll() is None

    def threads(self):
        try:
            return len(os.listdir(f"/proc/{self.proc.pid}/task"))
        except OSError:
            return 0

    def close(self):
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        # Whatever is left of the sandbox's programs (the stand-in client).
        for pid in os.listdir("/proc"):
            try:
                if pid.isdigit() and os.readlink(f"/proc/{pid}/exe").startswith(os.path.join(self.dir, "bin")):
                    os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)


def timed_get(limit=10.0):
    """Seconds until a whole 200 reply to a new connection's GET /api/svgdata; None when it failed."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=limit) as s:
            s.sendall(REQUEST)
            reply = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
    except OSError:
        return None
    return time.monotonic() - start if reply.startswith(b"HTTP/1.1 200 OK\r\n") else None


def idle(count):
    peers = []
    for _ in range(count):
        try:
            peers.append(socket.create_connection(("127.0.0.1", PORT), timeout=5))
        except OSError:
            break
    time.sleep(0.5)  # let the service take them all in
    return peers


def flood(connections, seconds):
    """`connections` peers at once for `seconds`: each connects, sends half a request or a whole one,
    and starts again; meanwhile GETs are timed. Returns the slowest of them (None when one failed)."""
    stop = time.monotonic() + seconds

    def peer(n):
        while time.monotonic() < stop:
            try:
                with socket.create_connection(("127.0.0.1", PORT), timeout=2) as s:
                    s.sendall(REQUEST[: len(REQUEST) // 2] if n % 2 else REQUEST)
                    s.recv(1024)
            except OSError:
                time.sleep(0.01)

    threads = [threading.Thread(target=peer, args=(n,), daemon=True) for n in range(connections)]
    for t in threads:
        t.start()
    slowest = 0.0
    while time.monotonic() < stop:
        took = timed_get()
        if took is None:
            slowest = None
            break
        slowest = max(slowest, took)
        time.sleep(0.2)
    for t in threads:
        t.join()
    return slowest


def ms(seconds):
    return "failed" if seconds is None else f"{seconds * 1000:.1f} ms"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    # Goals, and in --check mode the much wider bounds a loaded test machine is held to.
    margin = 10 if args.check else 1
    failures = []

    def report(name, took, goal, service):
        ok = took is not None and took < goal * margin and service.alive()
        print(f"{name:58s} {ms(took):>10s}  (goal < {goal * 1000:.0f} ms){'' if ok else '  FAILED'}")
        if not ok:
            failures.append(name)

    service = Service(args.build)
    try:
        peers = idle(3000)
        report(f"new GET with {len(peers)} idle connections open", timed_get(), 0.2, service)
        for p in peers:
            p.close()
        for connections in (64, 512):
            report(f"slowest GET during a 5 s flood of {connections} connections", flood(connections, 5), 1.0,
                   service)
        report("GET after the floods", timed_get(), 0.2, service)
    finally:
        service.close()

    service = Service(args.build, prefix=["prlimit", "--nofile=64:64", "--"])
    try:
        peers = idle(100)
        report(f"descriptor limit 64, new GET with {len(peers)} idle connections open", timed_get(), 1.0, service)
        for p in peers:
            p.close()
    finally:
        service.close()

    # The limit lowered on the running service: its cap follows when an accept runs short, and each
    # new connection takes the place of an idle one at once.
    service = Service(args.build)
    try:
        peers = idle(100)
        subprocess.run(["prlimit", f"--pid={service.proc.pid}", "--nofile=64:64"], check=True)
        report(f"limit lowered to 64 while {len(peers)} are open, new GET", timed_get(), 0.1, service)
        report("  and the next one", timed_get(), 0.1, service)
        for p in peers:
            p.close()
    finally:
        service.close()

    if os.geteuid() == 0:
        # Root is exempt from the process limit, so orvane runs as "nobody"; once it is up, its limit
        # is lowered to what that user runs already, so that not one more thread can start.
        nobody = pwd.getpwnam("nobody").pw_uid
        as_nobody = ["setpriv", f"--reuid={nobody}", f"--regid={nobody}", "--clear-groups", "--"]
        service = Service(args.build, prefix=as_nobody, owner=nobody)
        try:
            running = subprocess.run(["ps", "-L", "-u", str(nobody), "--no-headers"], capture_output=True,
                                     text=True).stdout.count("\n")
            # Lowered by the same user, as a process may lower its own user's limits.
            subprocess.run(as_nobody + ["prlimit", f"--pid={service.proc.pid}", f"--nproc={running}"], check=True)
            peers = idle(300)
            report(f"no thread left (process limit {running}), {len(peers)} idle, new GET", timed_get(), 0.2,
                   service)
            report("  then the slowest GET during a 3 s flood of 64 connections", flood(64, 3), 1.0, service)
            for p in peers:
                p.close()
        finally:
            service.close()

    if failures:
        print("failed: " + "; ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
