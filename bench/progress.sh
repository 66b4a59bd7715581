#!/usr/bin/env bash
# Runs progress-bench (see bench/progress_bench.cpp) a number of times, each a full comparison with
# its own load figures. Build the target first (cmake --build <dir> --target progress-bench).
#
#   bench/progress.sh [BIN_DIR] [TIMES] [-- options for progress-bench]
set -euo pipefail
bin=${1:-build/default/bin}
times=${2:-3}
shift $(( $# > 2 ? 2 : $# ))
[[ ${1:-} == -- ]] && shift
for ((i = 1; i <= times; ++i)); do
  echo "== progress, round $i of $times"
  "$bin/progress-bench" "$@"
done
