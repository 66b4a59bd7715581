#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a fixed time: fuzz/run.sh [seconds per target]
# (CI: 25). Each starts from its committed seed corpus and the inputs that once failed
# (fuzz/regressions/<target>/, kept as regression cases); what it finds goes into
# build/fuzz/findings/<target>/. New corpus entries stay in build/fuzz/corpus/<target>/;
# copy the interesting ones into fuzz/corpus/ by hand. Any failure ends the script non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
targets=(fuzz_bridge_message fuzz_workspace_documents fuzz_text_rules fuzz_script_literal
         fuzz_utf8_decoder)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

bin=build/fuzz/bin
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  work=build/fuzz/corpus/$t
  findings=build/fuzz/findings/$t
  mkdir -p "$work" "$findings"
  dirs=("$work" "fuzz/corpus/$t")
  [ -d "fuzz/regressions/$t" ] && dirs+=("fuzz/regressions/$t")
  echo "fuzz: $t for ${seconds}s"
  # -max_len: documents and messages of a few kilobytes reach every branch the readers have.
  "$bin/$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dirs[@]}" 2>"build/fuzz/$t.log" || {
    tail -n 40 "build/fuzz/$t.log"
    echo "fuzz: $t FAILED; the input is in $findings/" >&2
    exit 1
  }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$t.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "build/fuzz/$t.log")
  echo "fuzz: $t ok, $runs runs, $rate per second, corpus $(ls "$work" | wc -l) entries"
done

# The literals must also mean their text to a real script engine, not only to the JSON reader.
cases=build/fuzz/literal-cases.txt
rm -f "$cases"
literal_dirs=(build/fuzz/corpus/fuzz_script_literal fuzz/corpus/fuzz_script_literal)
[ -d fuzz/regressions/fuzz_script_literal ] && literal_dirs+=(fuzz/regressions/fuzz_script_literal)
TWD_FUZZ_LITERAL_CASES=$cases "$bin/fuzz_script_literal" -runs=0 "${literal_dirs[@]}" 2>/dev/null
node fuzz/check_literals.js "$cases"
