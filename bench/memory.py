#!/usr/bin/python3
"""Idle memory of twdesktop's whole process tree beside that of a bare WebKitGTK window that
shows a static page (startup-bare).

    bench/memory.py [BIN_DIR] [--runs N] [--settle SECONDS]   (BIN_DIR: build/default/bin)

Each run starts a fresh virtual display and one program (the two take turns, and which goes first
alternates), waits for its first graph to be painted (the same trace lines as bench/startup.py),
lets it settle, then sums the memory of the program and every process below it (WebKit's web
and network processes, and the CLI stand-in should one still run) from /proc: PSS from
smaps_rollup, which shares each shared page out among the processes that map it, and RSS for
reference. Every run counts: prints each run, the medians, the ratio of the PSS medians and the
load average before and after.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from startup import load_average, prepare  # noqa: E402
from headless import VirtualDisplay  # noqa: E402


def children_of():
    """Parent pid -> list of child pids, for every process we can see."""
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as source:
                stat = source.read()
        except OSError:
            continue
        # The name is in parentheses and may hold blanks; the parent pid follows the state.
        fields = stat[stat.rindex(")") + 2:].split()
        tree.setdefault(int(fields[1]), []).append(int(entry))
    return tree


def tree_of(pid):
    tree = children_of()
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(tree.get(current, []))
    return found


def memory_kib(pid):
    """(PSS, RSS) of one process in KiB, or (0, 0) when it is gone."""
    pss = rss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as source:
            for line in source:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Rss:"):
                    rss = int(line.split()[1])
    except OSError:
        pass
    return pss, rss


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as source:
            return source.read().strip()
    except OSError:
        return "?"


def breakdown(each):
    return ", ".join(f"{name} {kib / 1024:.1f}" for name, kib in sorted(each.items()))


def measure(command, cwd, env, marker, settle, timeout=120):
    """(PSS KiB, RSS KiB, {process name: PSS KiB}) of the tree, settle seconds after the marker
    line."""
    with VirtualDisplay() as display:
        process = subprocess.Popen(command, cwd=cwd, env={**env, "DISPLAY": display.name},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + timeout
            for line in process.stderr:
                if line.startswith(marker):
                    break
                if time.monotonic() > deadline:
                    raise RuntimeError(f"{command[0]} never printed {marker!r}")
            else:
                raise RuntimeError(f"{command[0]} ended before printing {marker!r}")
            time.sleep(settle)
            pids = tree_of(process.pid)
            pss = rss = 0
            each = {}
            for pid in pids:
                one_pss, one_rss = memory_kib(pid)
                pss += one_pss
                rss += one_rss
                each[name_of(pid)] = each.get(name_of(pid), 0) + one_pss
            return pss, rss, each
        finally:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bin_dir", nargs="?", default="build/default/bin")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=3.0)
    options = parser.parse_args()
    options.bin_dir = os.path.abspath(options.bin_dir)

    scratch = tempfile.mkdtemp(prefix="twd-mem-")
    try:
        app_dir, workspace, env = prepare(scratch, options.bin_dir)
        load_before = load_average()
        app, bare = [], []

        def run_app():
            app.append(measure([os.path.join(app_dir, "twdesktop")], workspace,
                               {**env, "TWDESKTOP_TRACE_FIRST_GRAPH": "1"},
                               "twdesktop-trace first-graph", options.settle))

        def run_bare():
            bare.append(measure([os.path.join(options.bin_dir, "startup-bare")], workspace, env,
                                "bare-trace first-graph", options.settle))

        for run in range(options.runs):
            for step in ((run_app, run_bare) if run % 2 == 0 else (run_bare, run_app)):
                step()
            print(f"run {run + 1}: twdesktop PSS {app[-1][0] / 1024:.1f} MiB "
                  f"(RSS {app[-1][1] / 1024:.1f}; {breakdown(app[-1][2])}), "
                  f"bare PSS {bare[-1][0] / 1024:.1f} MiB "
                  f"(RSS {bare[-1][1] / 1024:.1f}; {breakdown(bare[-1][2])})", file=sys.stderr)
        load_after = load_average()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    def medians(samples):
        return (statistics.median(s[0] for s in samples) / 1024,
                statistics.median(s[1] for s in samples) / 1024)

    app_pss, app_rss = medians(app)
    bare_pss, bare_rss = medians(bare)
    print(f"twdesktop, idle after its first graph: PSS median {app_pss:.1f} MiB "
          f"(RSS {app_rss:.1f}) of {options.runs}")
    print(f"bare WebKitGTK window, idle after its first frame: PSS median {bare_pss:.1f} MiB "
          f"(RSS {bare_rss:.1f}) of {options.runs}")
    print(f"ratio (PSS): {app_pss / bare_pss:.2f}   (RSS: {app_rss / bare_rss:.2f})")
    print(f"load average (1, 5, 15 min) before: {load_before}, after: {load_after}")


if __name__ == "__main__":
    main()
