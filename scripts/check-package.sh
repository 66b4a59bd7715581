#!/usr/bin/env bash
# Builds the Debian packages from a built tree and checks them as a desktop would see them:
# unpacked into a scratch root, the desktop entry and the AppStream metadata validate, the
# dependencies were found from the linked libraries, --version and --help answer without a
# display, and the unpacked application starts under Xvfb and runs the tw placed beside it.
#
#   scripts/check-package.sh [build-dir]      (default: build/default, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(readlink -f "${1:-build/default}")
source_root=$PWD
scratch=$(mktemp -d "${TMPDIR:-/tmp}/twd-package.XXXXXX")
app_pid=
cleanup() {
  # The application runs in a process group of its own, with its display: end them together.
  if [ -n "$app_pid" ]; then kill -- "-$app_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

echo "check-package: building the packages"
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
app_deb=$(ls "$scratch"/out/twdesktop_*.deb)
cli_deb=$(ls "$scratch"/out/twdesktop-tw_*.deb)

# Found by dpkg-shlibdeps, not written by hand: the GUI libraries must be among them. The fonts
# the page asks for first are the one dependency no tool can find (Packaging.cmake says why).
app_depends=$(dpkg-deb -f "$app_deb" Depends)
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libc6 fonts-dejavu-core; do
  [[ ", $app_depends," == *", $lib"[\ ,]* ]] || fail "twdesktop does not depend on $lib: $app_depends"
done
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
[[ "$cli_depends" == *git* && "$cli_depends" == *libc6* ]] ||
  fail "twdesktop-tw lacks git or libc6: $cli_depends"
echo "check-package: twdesktop depends on $app_depends"
echo "check-package: twdesktop-tw depends on $cli_depends"

root="$scratch/root"
dpkg -x "$app_deb" "$root"
for path in usr/bin/twdesktop usr/lib/twdesktop/twdesktop \
            usr/share/applications/com.tarnwick.twdesktop.desktop \
            usr/share/icons/hicolor/scalable/apps/com.tarnwick.twdesktop.svg \
            usr/share/metainfo/com.tarnwick.twdesktop.metainfo.xml; do
  [ -e "$root/$path" ] || fail "the application package lacks $path"
done
# The CLI is its own package: the application's leaves room for the user's own.
[ ! -e "$root/usr/lib/twdesktop/tw" ] || fail "the application package carries tw"
cli_root="$scratch/cli-root"
dpkg -x "$cli_deb" "$cli_root"
[ -x "$cli_root/usr/lib/twdesktop/tw" ] || fail "the CLI package lacks usr/lib/twdesktop/tw"
[ "$(readlink "$cli_root/usr/bin/tw")" = ../lib/twdesktop/tw ] || fail "usr/bin/tw is not a link to it"

desktop-file-validate "$root/usr/share/applications/com.tarnwick.twdesktop.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.tarnwick.twdesktop.metainfo.xml"

version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/twdesktop" --version)
[ "$version" = "twdesktop $(dpkg-deb -f "$app_deb" Version | cut -d- -f1)" ] ||
  fail "--version printed '$version'"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/twdesktop" --help | grep -q '^Usage: twdesktop' ||
  fail "--help printed no usage"

# The unpacked application, started through its launcher from a workspace folder, must run the
# tw beside its real file: the stand-in, which logs every run.
cp "$build/bin/fake-tw" "$root/usr/lib/twdesktop/tw"
mkdir -p "$scratch/home" "$scratch/ws"
log="$scratch/tw-log.jsonl"
printf '{"rules":[{"args":"workspace status --json","output":"{\\"nodes\\":[]}\\n"}],"default":{"output":"{}\\n"}}' \
  >"$scratch/scenario.json"
(
  cd "$scratch/ws"
  exec env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
    XDG_CACHE_HOME="$scratch/home/.cache" DBUS_SESSION_BUS_ADDRESS=disabled: \
    GSETTINGS_BACKEND=memory FAKE_TW_SCENARIO="$scratch/scenario.json" FAKE_TW_LOG="$log" \
    setsid /usr/bin/python3 "$source_root/scripts/headless.py" -- "$root/usr/bin/twdesktop"
) >"$scratch/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 1 240); do
  if [ -f "$log" ] && grep -q '"args":\["workspace","status","--json"\]' "$log"; then break; fi
  kill -0 "$app_pid" 2>/dev/null || { cat "$scratch/app.log" >&2; fail "the application ended"; }
  sleep 0.5
done
grep -q '"args":\["workspace","status","--json"\]' "$log" 2>/dev/null ||
  { cat "$scratch/app.log" >&2; fail "the tw beside the application never ran"; }
grep -q "\"cwd\":\"$scratch/ws\"" "$log" || fail "tw did not run in the start folder"
cleanup_app() { kill -- "-$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
cleanup_app
app_pid=
echo "check-package: the installed application ran the tw beside it ($(wc -l <"$log") runs)"
echo "check-package: ok"
