#!/usr/bin/env bash
# Sets up, builds and starts the demo: a page built into the program that shows every
# feature without a network, with a loopback server for the files it downloads.
#   scripts/run.sh           the demo
#   scripts/run.sh corvana   Corvana, the build of the documents in config/
# The build folder `build` is always configured with the documents in config/, so
# that it never starts another site; a wrapper of another site has a folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-demo}" in
  demo | corvana) which=${1:-demo} ;;
  *)
    echo "usage: scripts/run.sh [demo | corvana]" >&2
    exit 2
    ;;
esac

scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_ASSET_DIR= \
  -DQUARN_APP_CONFIG="$PWD/config/app.json" -DQUARN_SHELL_CONFIG="$PWD/config/shell.json" >/dev/null
cmake --build build --target "$([[ $which == demo ]] && echo corvana-demo || echo corvana)" -j"$(nproc)"
program=$(cat "build/programs/$which")

if [[ $which == corvana ]]; then
  echo "Starting ${program#"$PWD/"}, which opens the address in config/app.json."
  exec "$program"
fi

# The demo's link downloads come from this server, on loopback only.
port=17380
server=
if python3 -c 'import http.server' 2>/dev/null; then
  python3 -m http.server --bind 127.0.0.1 --directory demo/served "$port" >/dev/null 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null' EXIT
else
  echo "python3 is missing: the demo's downloads from http://127.0.0.1:$port/ will fail." >&2
fi
echo "Starting the demo (${program#"$PWD/"}). Corvana itself: scripts/run.sh corvana"
"$program"
