#!/usr/bin/env bash
# Runs capture-bench (see bench/capture_bench.cpp) a number of times, each a full comparison with
# its own load figures. Build the target first (cmake --build <dir> --target capture-bench).
#
#   bench/capture.sh [BIN_DIR] [TIMES] [-- options for capture-bench]
set -euo pipefail
bin=${1:-build/default/bin}
times=${2:-3}
shift $(( $# > 2 ? 2 : $# ))
[[ ${1:-} == -- ]] && shift
for ((i = 1; i <= times; ++i)); do
  echo "== capture, round $i of $times"
  "$bin/capture-bench" "$@"
done
