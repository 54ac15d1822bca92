#!/usr/bin/env bash
# Installs the Debian packages that building and running need; with --tests also what
# the tests need, with --package what scripts/package.sh needs, with --windows what the
# Windows cross build and its tests under wine need, and then the WebView2 SDK (a NuGet
# package, restored with the .NET SDK's own client into a cache folder outside the tree;
# its path is printed).
# As root it installs what is missing; otherwise it prints the apt-get line and stops.
set -euo pipefail

build_packages=(
  cmake g++ make pkg-config
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev glib-networking
  libcurl4-openssl-dev libayatana-appindicator3-dev libx11-dev
  bubblewrap xdg-dbus-proxy python3
)
test_packages=(
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  xvfb xauth openbox xdotool xclip wmctrl x11-utils trayer weston
  dbus dbus-daemon dbus-x11 iproute2 openssl ca-certificates
  libsoup-3.0-dev libjson-glib-dev libglib2.0-bin util-linux
  desktop-file-utils appstream curl time
  dpkg-dev file
  clang-format shellcheck
  at-spi2-core gir1.2-atspi-2.0 python3-gi hunspell-en-us
)
package_packages=(
  dpkg-dev file lintian
)
# GoogleTest comes as sources (libgtest-dev), built with the cross compiler; the tests
# that open windows run on Xvfb; icotool (icoutils) builds the executable's icon,
# python3-pefile reads its resources back; the WebView2 stand-in of the tests drives
# Debian's chromium, and its JSON is nlohmann-json3-dev, its test client python3-websocket;
# the end-to-end scenarios press keys with xdotool, make certificates with openssl and
# click the tray icon in trayer's system tray.
windows_packages=(
  g++-mingw-w64-x86-64-posix wine64 xvfb
  libgtest-dev libgmock-dev
  icoutils python3-pefile
  chromium nlohmann-json3-dev python3-websocket xdotool openssl trayer
)

wanted=("${build_packages[@]}")
windows=0
tests=0
for choice in "$@"; do
  case "$choice" in
    --tests)
      wanted+=("${test_packages[@]}")
      tests=1
      ;;
    --package) wanted+=("${package_packages[@]}") ;;
    --windows)
      wanted+=("${windows_packages[@]}")
      windows=1
      ;;
    *) echo "deps.sh: unknown set $choice (--tests, --package, --windows)" >&2; exit 2 ;;
  esac
done

# The WebView2 SDK's headers and loader, pinned in cmake/webview2-sdk/webview2-sdk.csproj.
# The project file is copied into the cache so that the restore writes nothing into
# the source tree.
fetch_webview2_sdk() {
  local cache="${CORVANA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvana}/webview2-sdk"
  local project
  project="$(dirname "$0")/../cmake/webview2-sdk/webview2-sdk.csproj"
  if ! command -v dotnet >/dev/null; then
    echo "deps.sh: the .NET SDK (dotnet) is needed to fetch the WebView2 SDK" >&2
    exit 1
  fi
  mkdir -p "$cache"
  if ! cmp -s "$project" "$cache/webview2-sdk.csproj"; then
    cp "$project" "$cache/webview2-sdk.csproj"
  fi
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$cache/webview2-sdk.csproj" --packages "$cache/packages" >&2
  echo "WebView2 SDK: $cache/packages/microsoft.web.webview2" >&2
}

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$package")
done
# The end-to-end tests fetch the JavaScript libraries they run with npm
# (tests/e2e/fetch_page_libraries.sh). A Node.js that brings its own npm will do;
# without one, Debian's npm comes with Debian's Node.js.
if [[ $tests -eq 1 ]] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  line="apt-get install -y --no-install-recommends ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "These Debian packages are missing. As root, run:" >&2
    echo "  apt-get update && $line" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  $line
fi
if [[ $windows -eq 1 ]]; then
  fetch_webview2_sdk
fi
