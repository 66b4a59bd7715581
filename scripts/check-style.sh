#!/usr/bin/env bash
# The project's own checks on its C++: clang-format must leave every file as it is, and
# clang-tidy (the root's .clang-tidy) must find nothing in the sources. Needs a configured
# build folder for the compile commands (default: build/default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

mapfile -t files < <(git ls-files '*.cpp' '*.h')
echo "check-style: clang-format on ${#files[@]} files"
clang-format --dry-run --Werror "${files[@]}"

# The display test is compiled only under a display-capable configuration; everything else
# that the build compiles is checked, headers through the files that include them.
mapfile -t sources < <(git ls-files 'src/*.cpp' 'tools/*.cpp' 'tests/*.cpp' 'bench/*.cpp' |
  while read -r f; do grep -q "\"$PWD/$f\"" "$build/compile_commands.json" && echo "$f"; done)
echo "check-style: clang-tidy on ${#sources[@]} files"
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null
echo "check-style: clean"
