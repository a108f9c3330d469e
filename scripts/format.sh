#!/usr/bin/env bash
# The layout of the C++ sources (.clang-format at the top of the tree).
#
#   scripts/format.sh --check   list the files clang-format would change; exit 1 if any
#   scripts/format.sh --apply   rewrite them in place
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-}"
if [ "$mode" != --check ] && [ "$mode" != --apply ]; then
  echo "usage: scripts/format.sh --check | --apply" >&2
  exit 2
fi
format="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$format" ]; then
  echo "format: clang-format is missing (Debian package clang-format)" >&2
  exit 2
fi

# Every C++ source and header of the project (generated files live in build/).
mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp')

if [ "$mode" = --apply ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P 4 "$format" -i --style=file
  exit 0
fi

differ="$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P 4 sh -c '"$0" --style=file "$1" | cmp -s - "$1" || echo "$1"' "$format" | sort)"
if [ -n "$differ" ]; then
  echo "$differ"
  echo "format: $(echo "$differ" | wc -l) file(s) differ from .clang-format (scripts/format.sh --apply)" >&2
  exit 1
fi
