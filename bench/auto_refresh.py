#!/usr/bin/python3
"""What the automatic refresh costs on a large workspace: the watches it holds and the CLI runs
it makes while files change all the time, beside the file changes that caused them.

    bench/auto_refresh.py [BIN_DIR] [--repos N] [--windows N] [--seconds S]

BIN_DIR defaults to build/default/bin. The program runs under Xvfb (tests/e2e/harness.py) in a
workspace of N repositories (a root project and N-1 modules) with the CLI stand-in beside it
answering at once. Each repository is a working tree of 30 to 60 folders, some of them six
deep, with a build folder, and a .git folder as a clone leaves it (objects, logs, hooks, refs
with local, remote and tag folders). Watches are counted from outside, in the program's inotify
descriptors (/proc/PID/fdinfo), once with the switch off and once on, beside the number of
folders the program should watch and its budget.

Then windows of S seconds take turns: in a "busy" window a file deep in a repository's build
folder (a different repository and folder each time, as a build writes its objects) is
rewritten every 20 ms; in a "quiet" window nothing is touched, which shows whether the program's
own runs wake it again (its rate after the first few seconds leaves out the run that the busy
window's last changes still set off). For each kind it prints the median over its windows of
status runs per minute (from the stand-in's log) and of file changes per minute, and the
machine's load before and after.
"""

import argparse
import json
import os
import random
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import App, Session  # noqa: E402

STATUS = "workspace status --json"
# Longer than the refresh's gap and settle time: a quiet window's runs after this are its own.
SETTLE_SECONDS = 6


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


# What a clone leaves in .git: the program watches .git itself and everything under refs.
GIT_FOLDERS = ["objects/pack", "objects/info", "logs/refs/heads", "logs/refs/remotes/origin",
               "hooks", "info", "refs/heads", "refs/tags", "refs/remotes/origin"]
# .git, refs, refs/heads, refs/tags, refs/remotes, refs/remotes/origin
GIT_WATCHED = 6


def make_tree(tree, rng):
    """A working tree of 30 to 60 folders, some six deep, a build folder among them; returns
    the folders of its build output, the deepest first."""
    folders = {tree}
    count = rng.randint(30, 60)
    build = [os.path.join(tree, "build", "obj", *(f"d{i}" for i in range(depth)))
             for depth in range(1, 5)]
    while len(folders) < count:
        depth = rng.choice([1, 1, 2, 2, 3, 3, 4, 5, 6])
        parts = [rng.choice(["src", "lib", "include", "docs", "tests", "tools"])]
        parts += [f"p{rng.randint(0, 3)}" for _ in range(depth - 1)]
        path = tree
        for part in parts:
            path = os.path.join(path, part)
            folders.add(path)
    for folder in build:
        folders.add(folder)
        parent = os.path.dirname(folder)
        while parent != tree:
            folders.add(parent)
            parent = os.path.dirname(parent)
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
    for sub in GIT_FOLDERS:
        os.makedirs(os.path.join(tree, ".git", sub), exist_ok=True)
    for i in range(16):
        os.makedirs(os.path.join(tree, ".git", "objects", f"{i * 13:02x}"), exist_ok=True)
    return len(folders), list(reversed(build))


def make_workspace(folder, nodes):
    """Returns the number of folders the program should watch, and each repository's build
    output folders."""
    rng = random.Random(14)
    watched, builds = 0, []
    for node in nodes:
        tree = os.path.join(folder, node["id"] if node.get("root") else
                            os.path.join("modules", node["id"]))
        count, build = make_tree(tree, rng)
        watched += count + GIT_WATCHED
        builds.append(build)
    return watched, builds


def budget():
    try:
        with open("/proc/sys/fs/inotify/max_user_watches") as limit:
            return min(int(limit.read()) // 4, 8192)
    except (OSError, ValueError):
        return 8192 // 4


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
            folders, builds = make_workspace(app.workspace, nodes)
            with app:
                watches[auto] = settled_watches(app)
                if not auto:
                    continue
                per_minute = {"busy": [], "quiet": []}
                changes_per_minute = []
                settled_per_minute = []
                for window in range(2 * args.windows):
                    kind = "busy" if window % 2 == 0 else "quiet"
                    before = app.commands().count(STATUS)
                    started, changes, settled = time.monotonic(), 0, None
                    while time.monotonic() - started < args.seconds:
                        if kind == "busy":
                            build = builds[changes % len(builds)]
                            target = build[(changes // len(builds)) % len(build)]
                            with open(os.path.join(target, f"unit{changes % 7}.o"), "w") as out:
                                out.write(str(changes))
                            changes += 1
                        time.sleep(0.02)
                        if kind == "quiet" and settled is None and \
                                time.monotonic() - started >= SETTLE_SECONDS:
                            settled = (time.monotonic(), app.commands().count(STATUS))
                    ended = time.monotonic()
                    minutes = (ended - started) / 60
                    # Runs that a busy window set off may land in the quiet one after it: the
                    # quiet windows count them, so nothing is dropped; apart, the quiet rate once
                    # those are done, which is what the program's own runs cost.
                    per_minute[kind].append((app.commands().count(STATUS) - before) / minutes)
                    if settled is not None:
                        settled_per_minute.append((app.commands().count(STATUS) - settled[1]) /
                                                  ((ended - settled[0]) / 60))
                    if kind == "busy":
                        changes_per_minute.append(changes / minutes)
    off, on = watches[False], watches[True]
    print(f"repositories: {args.repos}, folders to watch: {folders} "
          f"({folders / args.repos:.1f} per repository), budget: {budget()}")
    print(f"inotify watches: {off} with auto-refresh off, {on} on: "
          f"{on - off} for the workspace, {(on - off) / args.repos:.2f} per repository")
    busy = statistics.median(per_minute["busy"])
    quiet = statistics.median(per_minute["quiet"])
    changes = statistics.median(changes_per_minute)
    print(f"busy windows ({args.windows} x {args.seconds:.0f} s, writes deep in build folders): "
          f"median {busy:.1f} status runs/min for a median {changes:.0f} file changes/min "
          f"(ratio {busy / changes:.5f}); all: {', '.join(f'{v:.1f}' for v in per_minute['busy'])}")
    settled = statistics.median(settled_per_minute) if settled_per_minute else float("nan")
    print(f"quiet windows ({args.windows} x {args.seconds:.0f} s): median {quiet:.1f} status "
          f"runs/min; all: {', '.join(f'{v:.1f}' for v in per_minute['quiet'])}; "
          f"after their first {SETTLE_SECONDS} s: median {settled:.1f} runs/min")
    print(f"load after: {load()}")


if __name__ == "__main__":
    main()
