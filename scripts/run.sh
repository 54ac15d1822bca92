#!/usr/bin/env bash
# Sets up, builds and starts Corvana.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target corvana -j"$(nproc)"
exec build/src/corvana
