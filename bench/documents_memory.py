#!/usr/bin/python3
"""What the host keeps of large documents, with the allocator's own setting and with the one the
application makes at start (large blocks returned to the system), from memory-bench.

    bench/documents_memory.py [BIN_DIR] [--runs N]      (BIN_DIR defaults to build/default/bin)

Each run is a fresh process that shows five 20 MB diffs in a row through the frame's actions and
the real runner (see bench/memory_bench.cpp for why the frame and not the whole application).
The two settings take turns; every run is printed, then the median growth of each setting, then
one flood of progress lines with each setting, then the longest the main loop is held while a
50 MB diff is shown. The load is printed before and after.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(bench, *args):
    out = subprocess.run([bench, *args], check=True, capture_output=True, text=True).stdout
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", nargs="?", default="build/default/bin")
    parser.add_argument("--runs", type=int, default=5)
    opts = parser.parse_args()
    bench = os.path.join(opts.bin_dir, "memory-bench")
    if not os.access(bench, os.X_OK):
        sys.exit(f"documents_memory.py: {bench} not found; build the memory-bench target")

    print(f"load before: {load()}")
    growth = {"own": [], "returning": []}
    for i in range(opts.runs):
        order = ["own", "returning"] if i % 2 == 0 else ["returning", "own"]
        for setting in order:
            out = run(bench, *(["--returning"] if setting == "returning" else []))
            start = float(re.search(r"before the first document: ([\d.]+) MiB", out).group(1))
            end = re.search(r"after 5 documents: ([\d.]+) MiB, ([-+\d.]+) MiB .*peak ([\d.]+) MiB",
                            out)
            growth[setting].append(float(end.group(2)))
            print(f"run {i + 1} {setting:9}: start {start:6.1f} MiB, after five "
                  f"{float(end.group(1)):6.1f} MiB ({end.group(2)} MiB), peak {end.group(3)} MiB")
    for setting, values in growth.items():
        print(f"{setting:9}: median growth after five documents {statistics.median(values):+.1f} MiB"
              f"  ({' '.join(f'{v:+.1f}' for v in values)})")
    for args in ([], ["--returning"]):
        print(run(bench, "--flood", *args).splitlines()[-1] + ("  [returning]" if args else "  [own]"))
    # What a 50 MB diff costs the main loop, beside the script building it once did there.
    for line in run(bench, "--main-loop", "--returning", "--megabytes", "50",
                    "--documents", "5").splitlines()[2:]:
        print(line)
    print(f"load after: {load()}")


if __name__ == "__main__":
    main()
