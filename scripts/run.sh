#!/usr/bin/env bash
# Sets up, builds and starts Corvana.
# The build folder `build` is Corvana's own: it is always configured with the
# documents in config/, so that it never starts another site. A wrapper of another
# site has a build folder of its own (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARN_APP_CONFIG="$PWD/config/app.json" -DQUARN_SHELL_CONFIG="$PWD/config/shell.json" >/dev/null
cmake --build build --target corvana -j"$(nproc)"
program=$(cat build/programs/corvana)
echo "Starting ${program#"$PWD/"}"
exec "$program"
