#!/usr/bin/env bash
# Builds the Debian package of the program and its web process extension in release
# form, with Debian's hardening flags, into build-package/package/, and shows what
# lintian says about it.
# Corvana's documents unless others are given, which make another wrapper's package:
#   scripts/package.sh -DQUARN_APP_CONFIG=... -DQUARN_SHELL_CONFIG=...
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --package

# Every hardening option of Debian's, immediate binding and PIE included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DQUARN_APP_CONFIG="$PWD/config/app.json" -DQUARN_SHELL_CONFIG="$PWD/config/shell.json" \
  -DQUARN_ASSET_DIR= "$@" >/dev/null
cmake --build build-package --target corvana -j"$(nproc)"
(cd build-package && cpack --config CPackConfig.cmake -B package >/dev/null)

# The newest package that cpack made; its name holds only the package's own fields.
# shellcheck disable=SC2012
package=$(ls -t build-package/package/*.deb | head -n 1)
echo "Built $package"
dpkg-deb --info "$package" | sed -n '/Package:/,$p'
echo "lintian:"
lintian "$package" || true
echo "Install it with: apt install ./$package"
