#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests and end-to-end tests under a
# sanitizer build, the build-time config check, and a short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --tests
jobs=$(nproc)
scripts/lint.sh

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DCORVANA_SANITIZE=ON -DCORVANA_WERROR=ON -DCORVANA_TESTS=ON >/dev/null
cmake --build build-test -j"$jobs"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCORVANA_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzzers -j"$jobs"

cd build-test
ctest --output-on-failure -j"$jobs" "$@"
cd ../build-fuzz
ctest --output-on-failure -L fuzz

# The core and application layers, cross-built for Windows, under wine.
cd ..
scripts/test-windows.sh
