#!/usr/bin/python3
"""Start-up time of twdesktop, from process start to the first graph painted on the page, beside
the same figure for a bare WebKitGTK window that shows a static page (startup-bare).

    bench/startup.py [BIN_DIR] [--runs N]      (BIN_DIR defaults to build/default/bin)

Each run starts a fresh Xvfb, then the program in a scratch workspace with the CLI stand-in
(fake-tw) next to it as `tw`, answering at once. twdesktop reports the moment through its
opt-in hook (TWDESKTOP_TRACE_FIRST_GRAPH, see src/gtk/StartupTrace.h): the page has evaluated
the first window.loadGraph script and produced its next frame. The bare program's page, like
the real one, posts "ready" from its script and is answered with one script; it reports the
frame after that script, so the difference is what twdesktop adds: its frame, the page's size
and two CLI runs. Both print CLOCK_MONOTONIC, the clock of time.monotonic().

To tell the page's share from the host's, a third program runs beside them: the bare window
showing twdesktop's own page (startup-bare --page), answered with the same status document,
without the host. twdesktop over it is what the host costs; it over the bare window is what the
page costs. The goal is twdesktop over the bare window. On a machine without a GPU device
twdesktop, and the bare window with its page, paint on the CPU (src/gtk/Workarounds.h); the bare
window with the static page keeps WebKit's own choice, the yardstick as WebKit comes.

The programs take turns (the order rotates with each run) so that a change of load on the
machine hits them alike; the first run of each starts with an empty cache folder. Every run
counts: prints each run, the medians, the ratios and the load average before and after.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from headless import VirtualDisplay  # noqa: E402

SCENARIO = {"rules": [
    {"args": "workspace list --json",
     "output": json.dumps({"workspaces": [{"id": "alpha", "name": "Alpha"},
                                          {"id": "beta", "name": "Beta"}]})},
    {"prefix": "workspace status",
     "output": json.dumps({"nodes": [
         {"id": "core", "name": "Core", "root": True, "ref": "v1", "branch": "main"},
         {"id": "ui", "name": "Ui", "ref": "v1", "branch": "v1", "dirty": True},
         {"id": "net", "name": "Net", "ref": "v1", "branch": "v1"}]})},
]}


def load_average():
    with open("/proc/loadavg") as source:
        return " ".join(source.read().split()[:3])


def measure(command, cwd, env, marker, timeout=120):
    """Seconds from just before the process starts until it prints the marker line."""
    with VirtualDisplay() as display:
        started = time.monotonic()
        process = subprocess.Popen(command, cwd=cwd, env={**env, "DISPLAY": display.name},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            deadline = started + timeout
            for line in process.stderr:
                if line.startswith(marker):
                    return float(line.split()[-1]) - started
                if time.monotonic() > deadline:
                    break
            raise RuntimeError(f"{command[0]} never printed {marker!r}")
        finally:
            process.kill()
            process.wait()


def prepare(scratch, bin_dir):
    """twdesktop with the CLI stand-in next to it, a workspace folder and a clean environment,
    all inside scratch. Returns (app_dir, workspace, env)."""
    app_dir = os.path.join(scratch, "app")
    workspace = os.path.join(scratch, "workspace")
    os.makedirs(app_dir)
    os.makedirs(workspace)
    shutil.copy2(os.path.join(bin_dir, "twdesktop"), app_dir)
    shutil.copy2(os.path.join(bin_dir, "fake-tw"), os.path.join(app_dir, "tw"))
    scenario = os.path.join(scratch, "scenario.json")
    with open(scenario, "w") as out:
        json.dump(SCENARIO, out)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": scratch,
           "TMPDIR": scratch, "XDG_CACHE_HOME": os.path.join(scratch, "cache"),
           "XDG_RUNTIME_DIR": scratch, "GSETTINGS_BACKEND": "memory",
           "DBUS_SESSION_BUS_ADDRESS": "disabled:", "FAKE_TW_SCENARIO": scenario}
    return app_dir, workspace, env


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bin_dir", nargs="?", default="build/default/bin")
    parser.add_argument("--runs", type=int, default=9)
    options = parser.parse_args()
    options.bin_dir = os.path.abspath(options.bin_dir)

    scratch = tempfile.mkdtemp(prefix="twd-bench-")
    try:
        app_dir, workspace, env = prepare(scratch, options.bin_dir)

        page_file = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                 "resources", "workspace.html")
        status = next(rule["output"] for rule in SCENARIO["rules"]
                      if rule.get("prefix") == "workspace status")

        load_before = load_average()
        app, bare, bare_page = [], [], []

        def run_app():
            app.append(measure([os.path.join(app_dir, "twdesktop")], workspace,
                               {**env, "TWDESKTOP_TRACE_FIRST_GRAPH": "1"},
                               "twdesktop-trace first-graph"))

        def run_bare():
            bare.append(measure([os.path.join(options.bin_dir, "startup-bare")], workspace, env,
                                "bare-trace first-graph"))

        def run_bare_page():
            bare_page.append(measure([os.path.join(options.bin_dir, "startup-bare"), "--page",
                                      page_file, json.dumps(status)], workspace, env,
                                     "bare-trace first-graph"))

        steps = [run_app, run_bare, run_bare_page]
        for run in range(options.runs):
            for step in steps[run % 3:] + steps[:run % 3]:
                step()
            print(f"run {run + 1}: twdesktop {app[-1] * 1000:.0f} ms, "
                  f"bare WebKitGTK {bare[-1] * 1000:.0f} ms, "
                  f"bare with our page {bare_page[-1] * 1000:.0f} ms", file=sys.stderr)
        load_after = load_average()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    app_median, bare_median = statistics.median(app), statistics.median(bare)
    page_median = statistics.median(bare_page)
    print(f"twdesktop, process start to first graph: median {app_median * 1000:.0f} ms "
          f"of {options.runs}")
    print(f"bare WebKitGTK window, process start to first frame after its script: median "
          f"{bare_median * 1000:.0f} ms of {options.runs}")
    print(f"bare WebKitGTK window showing twdesktop's page, to first graph: median "
          f"{page_median * 1000:.0f} ms of {options.runs}")
    print(f"ratio: {app_median / bare_median:.2f}")
    print(f"of which the page (bare with our page / bare): {page_median / bare_median:.2f}, "
          f"the host (twdesktop / bare with our page): {app_median / page_median:.2f}")
    print(f"load average (1, 5, 15 min) before: {load_before}, after: {load_after}")


if __name__ == "__main__":
    main()
