#!/usr/bin/env bash
# Checks what the compiler does not: the layers' include rule (cmake/LayerRule.cmake,
# which every build runs too), the C++ formatting against .clang-format, and the shell
# scripts with shellcheck. Prints each finding and exits non-zero on any.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
status=0

cmake -D SOURCE_DIR=src -P cmake/LayerRule.cmake || status=1

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}" || status=1

mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
shellcheck "${scripts[@]}" || status=1

if [[ $status -ne 0 ]]; then
  echo "lint: findings above" >&2
fi
exit $status
