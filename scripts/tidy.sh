#!/usr/bin/env bash
# clang-tidy (.clang-tidy at the top of the tree) over the sources of src/,
# four at a time, with the compile commands of a build tree (default
# build/dev; configure it first). Exit 1 on any finding.
#
#   scripts/tidy.sh [BUILD_TREE]
set -euo pipefail
cd "$(dirname "$0")/.."

tree="${1:-build/dev}"
if [ ! -f "$tree/compile_commands.json" ]; then
  echo "tidy: $tree/compile_commands.json is missing (cmake --preset dev)" >&2
  exit 2
fi
runner="$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)"
if [ -z "$runner" ]; then
  echo "tidy: run-clang-tidy is missing (Debian package clang-tidy)" >&2
  exit 2
fi
# Only the sources of src/ (not the generated font table, nor the tests).
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
"$runner" -p "$tree" -j 4 -quiet "$PWD/src/" >"$log" 2>&1 || status=$?
# The findings, without the runner's own lines.
grep -v '^clang-tidy-[0-9]* \|^[0-9]* warnings\? generated\.$\|^Suppressed \|^Use -header-filter' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "tidy: findings in src/ (.clang-tidy)" >&2
  exit 1
fi
