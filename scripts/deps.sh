#!/usr/bin/env bash
# Installs the Debian packages that building and running need; with --tests also what
# the tests need, with --package what scripts/package.sh needs.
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
  xvfb xauth openbox xdotool wmctrl x11-utils trayer
  dbus dbus-daemon dbus-x11 iproute2 openssl ca-certificates
  libsoup-3.0-dev libjson-glib-dev libglib2.0-bin util-linux
  desktop-file-utils appstream curl time
  dpkg-dev file
  clang-format shellcheck
)
package_packages=(
  dpkg-dev file lintian
)

wanted=("${build_packages[@]}")
case "${1:-}" in
  --tests) wanted+=("${test_packages[@]}") ;;
  --package) wanted+=("${package_packages[@]}") ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "These Debian packages are missing. As root, run:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
$line
