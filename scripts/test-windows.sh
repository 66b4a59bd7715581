#!/usr/bin/env bash
# The Windows side on Linux: installs mingw-w64 and wine, cross-builds the Windows programs
# (the windows preset), runs their tests under wine, starts the real twdesktop.exe under wine in
# a virtual display with the stand-in as tw.exe and checks what its window shows, and packs the
# zip. The screenshot and the logs land in build/windows/wine-run/.
#
# The display is the project's one headless helper, scripts/headless.py: this script runs itself
# again inside it (--inside-display) for everything that shows a window. wine wants nothing more
# of it: no window manager (wine's own explorer draws the desktop and the title bars), and its
# environment is set below; the helper's GTK settings are harmless to it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows

if [ "${1:-}" != --inside-display ]; then
  scripts/install-deps.sh --windows
  cmake --preset windows
  cmake --build --preset windows
  # scripts/check-style.sh runs clang-tidy on the Linux build's compile commands, which hold no
  # Windows source: the root's .clang-tidy runs here on those of the cross build. clang takes
  # them for the mingw target, with GCC's own C++ headers, and ignores GCC's warning options.
  gcc_cxx=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++ | head -n 1)
  mapfile -t windows_sources < <(git ls-files 'src/win/*.cpp' 'src/core/CliRunner_win*.cpp' \
    'src/core/WindowsCommandLine*.cpp')
  echo "test-windows: clang-tidy on ${#windows_sources[@]} files"
  printf '%s\n' "${windows_sources[@]}" |
    xargs -P 2 -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' \
      --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-Wno-unknown-warning-option \
      --extra-arg=-isystem"$gcc_cxx" --extra-arg=-isystem"$gcc_cxx"/x86_64-w64-mingw32 \
      --extra-arg=-isystem"$gcc_cxx"/backward 2>/dev/null
  exec scripts/headless.py -- "$0" --inside-display
fi

run=$build/wine-run
rm -rf "$run"
mkdir -p "$run"

export WINEPREFIX=$PWD/$build/wine-prefix WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
# wine's own services (started by the first program of a fresh server) inherit that program's
# output: started inside ctest they would hold its pipe until the server ends, and ctest would
# wait for good. So the server and its services are started here, before ctest, and ended after
# (the helper ends whatever else is left with the display).
mkdir -p "$WINEPREFIX"
wineserver -p 60 </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
ctest --preset windows

# The real program, with the stand-in beside it as tw.exe. The web view cannot start under wine
# (there is no WebView2Loader.dll), so the strip must go from "  ready" to the failure text and
# an error box captioned "twdesktop" must say why. When that box is answered the window is back
# in front after a while away, so the shown workspace is read again (one status run of tw.exe,
# which writes nothing on the strip).
cp "$build/bin/twdesktop.exe" "$run/"
cp "$build/bin/fake-tw.exe" "$run/tw.exe"
echo '{"default": {"output": "{}\n"}}' >"$run/scenario.json"
reason="WebView2Loader.dll is missing next to twdesktop.exe"
failed="  the page cannot be shown: $reason"
(
  cd "$run"
  FAKE_TW_SCENARIO=scenario.json FAKE_TW_LOG=tw-runs.log TWDESKTOP_TRACE_STATUS=status.log \
    wine explorer /desktop=twd,1280x800 twdesktop.exe >app.log 2>&1
) &
app=$!
# The probe reads the live window; it sees it only from inside the same virtual desktop, and
# wine's explorer returns only when that desktop empties, so each probe runs in the background
# and its "result:" line says when it is done.
cp "$build/bin/win-window-probe.exe" "$run/"
caption="Tarnwick Desktop - standalone workspace app"
probe() {
  local out=$1
  shift
  (cd "$run" && wine explorer /desktop=twd,1280x800 win-window-probe.exe "$caption" "$@" \
    --out "$out" >/dev/null 2>&1 &)
  for _ in $(seq 1 180); do
    grep -q '^result:' "$run/$out" 2>/dev/null && return 0
    sleep 0.5
  done
  return 1
}
probe probe-open.log 60 "$failed" || true
sleep 1
import -display "$DISPLAY" -window root "$run/twdesktop-wine.png"
probe probe-answer.log 20 --answer || true
# The refresh is due half a second after the window is back; give a loaded machine a while.
for _ in $(seq 1 40); do
  grep -q '"args":\["workspace","status","--json"\]' "$run/tw-runs.log" 2>/dev/null && break
  sleep 0.5
done
probe probe-close.log 20 "$failed" --close || true
cat "$run/probe-open.log" "$run/probe-answer.log" "$run/probe-close.log" >"$run/probe.log" \
  2>/dev/null || true
# The program ends once its window is closed; give it a little while, then end what is left.
for _ in $(seq 1 40); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.5
done
kill "$app" 2>/dev/null || true

fail() { echo "windows check: $*" >&2; exit 1; }
tr -d '\r' <"$run/probe.log" >"$run/probe.txt"
cat "$run/probe.txt"
[ "$(grep -c '^result: ok$' "$run/probe.txt")" = 3 ] || fail "the probe did not see what it waited for"
grep -qx "caption: $caption" "$run/probe.txt" || fail "no window with its caption"
grep -qx "client: 900x560" "$run/probe.txt" || fail "the client area is not 900 by 560"
grep -qx "shrunk: 680x420" "$run/probe.txt" || fail "the window can be made smaller than 680 by 420"
grep -qx "strip: \"$failed\"" "$run/probe.txt" || fail "the strip does not tell why"
grep -qx "box: \"twdesktop\" \"The page cannot be shown: $reason.\"" "$run/probe.txt" ||
  fail "no error box captioned twdesktop naming the cause"
printf '  ready\n%s\n' "$failed" | cmp -s - "$run/status.log" ||
  fail "the strip did not read \"  ready\" and then the failure text: $(cat "$run/status.log")"
runs=$(tr -d '\r' <"$run/tw-runs.log" 2>/dev/null || true)
grep -q '"args":\["workspace","status","--json"\]' <<<"$runs" ||
  fail "the window back in front did not read the workspace again: ${runs:-no run of tw.exe}"
echo "windows check: window, strip, error box and the refresh on return as expected;" \
  "screenshot $run/twdesktop-wine.png"

(cd "$build" && cpack -G ZIP >/dev/null)
listing=$(unzip -l "$build"/twdesktop-*-windows-x64.zip)
grep -q ' twdesktop.exe$' <<<"$listing" || fail "zip without twdesktop.exe"
grep -q ' README.txt$' <<<"$listing" || fail "zip without README.txt"
grep -q 'WebView2Loader' <<<"$listing" && fail "the stand-in loader of the tests went into the zip"
echo "windows package: $(ls "$build"/twdesktop-*-windows-x64.zip)"
