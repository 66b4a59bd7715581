#!/usr/bin/python3
"""What the automatic refresh costs on a large workspace: the watches it holds and the CLI runs
it makes while files change all the time, beside the file changes that caused them.

    bench/auto_refresh.py [BIN_DIR] [--repos N] [--windows N] [--seconds S]

BIN_DIR defaults to build/default/bin. The program runs under Xvfb (tests/e2e/harness.py) in a
workspace of N repositories (a root project and N-1 modules, each a working tree with a .git
folder) with the CLI stand-in beside it answering at once. Watches are counted from outside, in
the program's inotify descriptors (/proc/PID/fdinfo), once with the switch off and once on.

Then windows of S seconds take turns: in a "busy" window a file of a repository (a different
one each time, working trees and .git folders alike) is rewritten every 20 ms; in a "quiet"
window nothing is touched, which shows whether the program's own runs wake it again. For each
kind it prints the median over its windows of status runs per minute (from the stand-in's log)
and of file changes per minute, and the machine's load before and after.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import App, Session  # noqa: E402

STATUS = "workspace status --json"


def load():
    with open("/proc/loadavg") as loadavg:
        return " ".join(loadavg.read().split()[:3])


def inotify_watches(pid):
    """The inotify watches the process holds, over all its inotify descriptors."""
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") != "anon_inode:inotify":
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                count += sum(1 for line in info if line.startswith("inotify wd:"))
        except OSError:
            continue
    return count


def graph(repos):
    nodes = [{"id": "app", "name": "app", "root": True, "ref": "v1", "branch": "main"}]
    nodes += [{"id": f"m{i:03}", "name": f"m{i:03}", "ref": "v1", "branch": "main"}
              for i in range(1, repos)]
    return nodes


def make_workspace(folder, nodes):
    trees = []
    for node in nodes:
        tree = os.path.join(folder, node["id"] if node.get("root") else
                            os.path.join("modules", node["id"]))
        os.makedirs(os.path.join(tree, ".git"))
        trees.append(tree)
    return trees


def start(session, bin_dir, nodes, auto):
    config = tempfile.mkdtemp(prefix="config-", dir=session.scratch)
    os.makedirs(os.path.join(config, "twdesktop"))
    with open(os.path.join(config, "twdesktop", "settings.ini"), "w") as out:
        out.write(f"[refresh]\nauto={'true' if auto else 'false'}\n")
    scenario = {"rules": [
        {"args": "workspace list --json", "output": json.dumps({"workspaces": []})},
        {"args": STATUS, "output": json.dumps({"nodes": nodes})}]}
    app = App(session, os.path.join(bin_dir, "twdesktop"), os.path.join(bin_dir, "fake-tw"),
              scenario=scenario, env={"XDG_CONFIG_HOME": config})
    return app


def settled_watches(app):
    """Waits for the first graph and for the watch count to stop moving."""
    app.wait_status("  status updated.")
    last, stable_since = -1, time.monotonic()
    while time.monotonic() - stable_since < 1.5:
        now = inotify_watches(app.process.pid)
        if now != last:
            last, stable_since = now, time.monotonic()
        time.sleep(0.1)
    return last


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", nargs="?", default=os.path.join(HERE, "..", "build",
                                                                   "default", "bin"))
    parser.add_argument("--repos", type=int, default=100)
    parser.add_argument("--windows", type=int, default=6)
    parser.add_argument("--seconds", type=float, default=15)
    args = parser.parse_args()
    nodes = graph(args.repos)
    print(f"load before: {load()}")
    with Session(tempfile.mkdtemp(prefix="twd-bench-")) as session:
        watches = {}
        for auto in (False, True):
            app = start(session, args.bin_dir, nodes, auto)
            trees = make_workspace(app.workspace, nodes)
            with app:
                watches[auto] = settled_watches(app)
                if not auto:
                    continue
                targets = [t for tree in trees for t in (tree, os.path.join(tree, ".git"))]
                per_minute = {"busy": [], "quiet": []}
                changes_per_minute = []
                for window in range(2 * args.windows):
                    kind = "busy" if window % 2 == 0 else "quiet"
                    before = app.commands().count(STATUS)
                    started, changes = time.monotonic(), 0
                    while time.monotonic() - started < args.seconds:
                        if kind == "busy":
                            target = targets[changes % len(targets)]
                            with open(os.path.join(target, "bench-touch"), "w") as out:
                                out.write(str(changes))
                            changes += 1
                        time.sleep(0.02)
                    minutes = (time.monotonic() - started) / 60
                    # Runs that a busy window set off may land in the quiet one after it: the
                    # quiet windows count them, so nothing is dropped.
                    per_minute[kind].append((app.commands().count(STATUS) - before) / minutes)
                    if kind == "busy":
                        changes_per_minute.append(changes / minutes)
    off, on = watches[False], watches[True]
    print(f"repositories: {args.repos}")
    print(f"inotify watches: {off} with auto-refresh off, {on} on: "
          f"{on - off} for the workspace, {(on - off) / args.repos:.2f} per repository")
    busy = statistics.median(per_minute["busy"])
    quiet = statistics.median(per_minute["quiet"])
    changes = statistics.median(changes_per_minute)
    print(f"busy windows ({args.windows} x {args.seconds:.0f} s): median {busy:.1f} status runs/min "
          f"for a median {changes:.0f} file changes/min (ratio {busy / changes:.5f}); "
          f"all: {', '.join(f'{v:.1f}' for v in per_minute['busy'])}")
    print(f"quiet windows ({args.windows} x {args.seconds:.0f} s): median {quiet:.1f} status "
          f"runs/min; all: {', '.join(f'{v:.1f}' for v in per_minute['quiet'])}")
    print(f"load after: {load()}")


if __name__ == "__main__":
    main()
