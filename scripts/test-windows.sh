#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with mingw-w64 (-Werror) into
# build-windows and runs them under wine64, in a wine prefix of its own that it makes
# in a temporary folder, with an Xvfb display of its own for the tests that need
# windows (the tray icon, the hot key, the window, the program).
# Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
scripts/deps.sh --windows
jobs=$(nproc)

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Debug -DCORVANA_WERROR=ON -DCORVANA_TESTS=ON >/dev/null

prefix=$(mktemp -d)
xvfb_pid=
cleanup() {
  WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$prefix"
}
trap cleanup EXIT
# A free display number, which Xvfb picks and writes once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$prefix/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do
  [[ -s $prefix/display ]] && break
  sleep 0.1
done
[[ -s $prefix/display ]] || { echo "test-windows: Xvfb did not start" >&2; exit 1; }
display=$(<"$prefix/display")
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=":$display"
wine=/usr/lib/wine
# One wine server for the whole run, and the prefix set up before any test runs in it:
# wine's own background processes start then, away from CTest's output pipes, which
# would otherwise stay open after each test's end.
"$wine/wineserver" -p
"$wine/wine64" wineboot --init >/dev/null 2>&1

cmake --build build-windows -j"$jobs"
# A test that fails is run once more: now and then wine ends a test process at its
# start with no output at all (a failure within 0.02 s), or keeps a finished test's
# output pipes open until CTest's timeout. A test that fails twice still fails.
ctest --test-dir build-windows --output-on-failure --repeat until-pass:2 -j"$jobs" "$@"
