#!/usr/bin/env bash
# Builds the Windows program and runs it under wine64 with the tests' WebView2 stand-in
# (tests/windows/webview2_standin) over a headless Chromium, so that the real
# corvana.exe shows its pages here. Test equipment only: the stand-in goes beside a
# copy of the program in a temporary folder, never into dist/.
#   scripts/run-windows.sh                                  the demo (demo/)
#   scripts/run-windows.sh -DQUARN_APP_CONFIG=FILE -DQUARN_SHELL_CONFIG=FILE [-D...]
# Each set of options builds in a folder of its own, build-windows-run-<digest>. The
# program's exit status is the script's.
# WINEPREFIX chooses the wine prefix (made when missing); by default a throwaway one.
# Without DISPLAY the program runs on an Xvfb of the script's own.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.." || exit 1

# The documents' paths as the caller meant them, from the caller's folder.
options=()
for option in "$@"; do
  case "$option" in
    -DQUARN_APP_CONFIG=* | -DQUARN_SHELL_CONFIG=* | -DQUARN_ASSET_DIR=*)
      name=${option%%=*}
      value=${option#*=}
      if [[ -n $value && $value != /* ]]; then
        value="$here/$value"
      fi
      options+=("$name=$value")
      ;;
    -D*) options+=("$option") ;;
    *)
      echo "usage: scripts/run-windows.sh [-DQUARN_APP_CONFIG=FILE -DQUARN_SHELL_CONFIG=FILE ...]" >&2
      exit 2
      ;;
  esac
done

demo=0
if ((${#options[@]} == 0)); then
  demo=1
  options=(-DQUARN_APP_CONFIG="$PWD/demo/app.json" -DQUARN_SHELL_CONFIG="$PWD/demo/shell.json"
    -DQUARN_ASSET_DIR="$PWD/demo/site")
  build="build-windows-run-demo"
else
  build="build-windows-run-$(printf '%s\n' "${options[@]}" | sha256sum | cut -c1-12)"
fi

scripts/deps.sh --windows
# As scripts/build-windows.sh builds (GCC 12's -Wrestrict aside, see there), with the
# tests' folder configured for the stand-in's target alone.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCORVANA_WERROR=ON -DCORVANA_TESTS=ON -DCMAKE_CXX_FLAGS=-Wno-error=restrict \
  -DQUARN_APP_CONFIG="$PWD/config/app.json" -DQUARN_SHELL_CONFIG="$PWD/config/shell.json" \
  -DQUARN_ASSET_DIR= "${options[@]}" >/dev/null
cmake --build "$build" --target corvana webview2_standin -j"$(nproc)"

run=$(mktemp -d)
prefix=${WINEPREFIX:-$run/prefix}
xvfb_pid=
chromium_pid=
server_pid=
program_pid=
cleanup() {
  for pid in "$program_pid" "$chromium_pid" "$server_pid" "$xvfb_pid"; do
    if [[ -n $pid ]]; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  if [[ -n $chromium_pid ]]; then
    wait "$chromium_pid" 2>/dev/null || true
  fi
  if [[ $prefix == "$run/prefix" ]]; then
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT
# Ended by a signal, the script still cleans up, through its exit.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

if [[ -z ${DISPLAY:-} ]]; then
  # A free display number, which Xvfb picks and writes once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [[ -s $run/display ]] && break
    sleep 0.1
  done
  [[ -s $run/display ]] || { echo "run-windows: Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$(<"$run/display")"
  echo "The program runs on the Xvfb display $DISPLAY (no DISPLAY was set)."
fi
export DISPLAY WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine
if [[ ! -f $prefix/system.reg ]]; then
  echo "Making the wine prefix $prefix"
  "$wine/wine64" wineboot --init >/dev/null 2>&1
fi

# The program and the stand-in under the loader's name, side by side.
cp "$build/src/corvana.exe" "$run/"
cp "$build/tests/windows/webview2_standin/program/WebView2Loader.dll" "$run/"

/usr/bin/python3 tests/windows/chromium.py >"$run/endpoint" &
chromium_pid=$!
for _ in $(seq 300); do
  [[ -s $run/endpoint ]] && break
  kill -0 "$chromium_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -s $run/endpoint ]] || { echo "run-windows: Chromium did not start" >&2; exit 1; }
WEBVIEW2_STANDIN_DEVTOOLS=$(head -n 1 "$run/endpoint")
export WEBVIEW2_STANDIN_DEVTOOLS

if ((demo)); then
  # The demo's link downloads come from this server, on loopback only (as scripts/run.sh).
  /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory demo/served 17380 >/dev/null 2>&1 &
  server_pid=$!
  echo "Starting the demo under wine. Corvana itself: scripts/run-windows.sh" \
    "-DQUARN_APP_CONFIG=config/app.json -DQUARN_SHELL_CONFIG=config/shell.json"
fi
# Its exit status is the script's (set -e ends here with it, through cleanup). The
# script waits for it in the background, so that a signal reaches the script's traps
# while the program runs.
"$wine/wine64" "$run/corvana.exe" &
program_pid=$!
wait "$program_pid"
