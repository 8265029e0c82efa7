"""What the system benchmarks share: a small HTTP client and a process's CPU time and memory from /proc."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request


def http(method, url, body=None, headers=None, timeout=5):
    req = urllib.request.Request(url, data=body.encode() if body else None, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as res:
            return res.status, res.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()
    except OSError:
        return 0, ""


def wait_for(predicate, limit, step=0.005):
    """Asks `predicate` until it holds or `limit` seconds pass; answers when it held, or None."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if predicate():
            return time.monotonic()
        time.sleep(step)
    return None


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def processes_where(holds):
    """Every process for whose id `holds` is true; one that ends while it is asked is left out."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if holds(int(entry)):
                found.append(int(entry))
        except (OSError, ValueError):
            pass
    return found


def processes_naming(text):
    """Processes whose command line names the sandbox: the browser this run's orvane started."""
    def names(pid):
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return text.encode() in f.read()
    return processes_where(names)


def process_group(pgid):
    """The processes of a process group: a browser and every helper it started."""
    def member(pid):
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[2]) == pgid
    return processes_where(member)


def browser_kind(pid):
    """A browser process's part: "renderer", "gpu-process", "utility", "zygote", or "browser" for the
    main one. The browser rewrites its helpers' command lines with spaces between the arguments."""
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        for arg in f.read().replace(b"\0", b" ").split(b" "):
            if arg.startswith(b"--type="):
                return arg[len(b"--type="):].decode()
    return "browser"


class System:
    """The whole system as a user runs it, in a sandbox folder of its own (HOME, TMPDIR, settings): a
    virtual display when there is none, the demo table on `demo_port` (paused, unless `demo_interval`
    gives its tables a clock of their own), and orvane from `bin_dir` with `settings` and the start page
    `start_url`, which starts its browser and tivra. `env` adds to the programs' environment.
    Everything it started ends with it; whatever of this run's browser is left goes with the sandbox."""

    def __init__(self, bin_dir, prefix, demo_port, start_url, settings, display=":58", demo_args=(),
                 demo_interval=None, env=None):
        self.box = tempfile.mkdtemp(prefix=prefix)
        self.env = dict(os.environ, HOME=self.box, TMPDIR=self.box, XDG_CONFIG_HOME=os.path.join(self.box, "config"),
                        ORVANE_SETTINGS=os.path.join(self.box, "settings.json"), ORVANE_START_URL=start_url,
                        TIVRA_LOG_FILE=os.path.join(self.box, "tivra.log"), **(env or {}))
        with open(self.env["ORVANE_SETTINGS"], "w") as f:
            json.dump(settings, f)
        self.bin_dir, self.demo_port, self.display, self.demo_args = bin_dir, demo_port, display, demo_args
        self.demo_interval = demo_interval
        self.procs = []
        self.orvane = None
        self.control = f"http://127.0.0.1:{demo_port}/control"

    def __enter__(self):
        try:
            if not os.environ.get("DISPLAY"):
                self.env["DISPLAY"] = self.display
                self.procs.append(subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1600x1000x24", "-nolisten",
                                                    "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
                time.sleep(1)
            interval = self.demo_interval if self.demo_interval is not None else 3600
            self.procs.append(subprocess.Popen([os.path.join(self.bin_dir, "demo-table"), "--port", str(self.demo_port),
                                                "--interval", f"{interval:g}", *self.demo_args],
                                               env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            deadline = time.monotonic() + 10
            while http("GET", self.control + "/history")[0] != 200:
                if time.monotonic() > deadline:
                    raise RuntimeError("the demo table did not start")
                time.sleep(0.05)
            if self.demo_interval is None:
                http("POST", self.control + "/pause")
            self.log_file = open(self.orvane_log, "w")
            self.orvane = subprocess.Popen([os.path.join(self.bin_dir, "orvane")], env=self.env, cwd=self.box,
                                           stdout=subprocess.DEVNULL, stderr=self.log_file, start_new_session=True)
            self.procs.append(self.orvane)
            return self
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def tivra_pid(self):
        """The tivra this run's orvane started."""
        found = subprocess.check_output(["pgrep", "-n", "-P", str(self.orvane.pid), "tivra"]).decode().split()
        return int(found[0])

    @property
    def orvane_log(self):
        return os.path.join(self.box, "orvane.log")

    def deal(self, outcomes):
        """Deals the given outcomes ("PBT…") at once."""
        http("POST", self.control + "/force", json.dumps({"outcomes": outcomes}))
        http("POST", self.control + "/deal", json.dumps({"count": len(outcomes)}))

    def log_lines(self, leave_out="API 접근"):
        """orvane's log so far, without the lines that name each request."""
        self.log_file.flush()
        with open(self.orvane_log, encoding="utf-8", errors="replace") as f:
            return [line for line in f if leave_out not in line]

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM) if p is self.orvane else p.terminate()
                except ProcessLookupError:
                    pass
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        for pid in processes_naming(self.box):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.box, ignore_errors=True)
        return False
