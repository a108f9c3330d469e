#!/usr/bin/env bash
# A survey through GNU parallel: one well per job (by row number of the wells
# file, so no well name ever reaches a shell), on this machine or, with
# --sshlogin, on several hosts that see the same files; then the merge into
# OUT/survey-summary.csv.
#
#   scripts/survey-parallel.sh [--sshlogin LOGIN]... [--jobs N] [--fit PATH]
#                              WELLS.csv OUT [zorvek-fit options for every well...]
#
# Exit status: that of the merge (0 all wells done, 1 some failed, 2 bad input).
set -euo pipefail

fit=zorvek-fit
jobs=
logins=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --sshlogin) logins+=(--sshlogin "$2"); shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --fit) fit="$2"; shift 2 ;;
    --help|-h) sed -n '2,11p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
if [[ $# -lt 2 ]]; then
  echo "usage: $0 [--sshlogin LOGIN]... [--jobs N] [--fit PATH] WELLS.csv OUT [options...]" >&2
  exit 2
fi
wells="$1"; out="$2"; shift 2
[[ -r "$wells" ]] || { echo "$0: cannot read $wells" >&2; exit 2; }

# Rows of the wells file: every non-blank line after the header.
rows=$(tail -n +2 -- "$wells" | grep -c '[^[:space:]]' || true)
[[ "$rows" -gt 0 ]] || { echo "$0: $wells names no well" >&2; exit 2; }
mkdir -p -- "$out"

args=(--will-cite --halt never)
[[ -n "$jobs" ]] && args+=(--jobs "$jobs")
[[ ${#logins[@]} -gt 0 ]] && args+=("${logins[@]}" --workdir .)
# Every word is quoted by parallel for the remote shell (-q); a failing well
# leaves its fit-error.txt and does not stop the others.
seq 1 "$rows" | parallel "${args[@]}" -q "$fit" --wells "$wells" --row {} --out "$out" --threads 1 --quiet "$@" \
  || true
exec "$fit" --merge "$out"
