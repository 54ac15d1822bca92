#!/usr/bin/env bash
# Cross-builds the Windows program in release form with mingw-w64 into
# build-windows-release and packs dist/corvana-windows-x64.zip: corvana.exe,
# WebView2Loader.dll beside it, and a short README.txt. Corvana's documents unless
# others are given:
#   scripts/build-windows.sh -DQUARN_APP_CONFIG=... -DQUARN_SHELL_CONFIG=...
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
scripts/deps.sh --windows

build="build-windows-release"
# Warnings stay errors but one: GCC 12's -Wrestrict, which at -O2 reports a memcpy
# of std::string's operator+ inlined from libstdc++ that cannot happen (GCC bug 105329).
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCORVANA_WERROR=ON -DCORVANA_TESTS=OFF -DCMAKE_CXX_FLAGS=-Wno-error=restrict \
  -DQUARN_APP_CONFIG="$PWD/config/app.json" -DQUARN_SHELL_CONFIG="$PWD/config/shell.json" \
  -DQUARN_ASSET_DIR= "$@" >/dev/null
cmake --build "$build" --target corvana -j"$(nproc)"

staging="$build/zip"
rm -rf "$staging"
mkdir -p "$staging" dist
x86_64-w64-mingw32-strip -o "$staging/corvana.exe" "$build/src/corvana.exe"
cp "$build/src/WebView2Loader.dll" "$staging/"
cat >"$staging/README.txt" <<'TEXT'
corvana.exe shows one web application in a window of its own, with an icon in the
notification area (Show, Hide, Quit).

Requirements: 64-bit Windows 10 or 11 with the Microsoft Edge WebView2 Runtime
(Evergreen), which Windows 11 has already. Without it the program stops at once and
says so.

Keep WebView2Loader.dll in the same folder as corvana.exe; nothing needs installing.
The web application's data (cookies, local storage) and the window's size and place
lie in folders of the program's own in %APPDATA%; downloads go to the Downloads
folder under names that never replace a file.

Closing the window or choosing Quit in the tray menu ends the program.
TEXT
# Windows' own line ends for the note.
sed -i 's/$/\r/' "$staging/README.txt"

archive="$PWD/dist/corvana-windows-x64.zip"
rm -f "$archive"
(cd "$staging" && cmake -E tar cf "$archive" --format=zip corvana.exe WebView2Loader.dll README.txt)
echo "Built $archive"
