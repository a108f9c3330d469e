#!/usr/bin/env bash
# A survey through GNU parallel, on this machine or, with --sshlogin, on
# several hosts that see the same files under the same paths:
#   1. zorvek-fit --prepare checks the wells file and writes OUT/survey-wells.csv
#      (nothing runs when the wells file is refused, or OUT holds another survey);
#   2. one job per chunk of wells (by row number, so no well name ever reaches
#      a shell), its log in OUT/logs/parallel.log;
#   3. the merge into OUT/survey-summary.csv, naming every well not fitted.
#
#   scripts/survey-parallel.sh [--sshlogin LOGIN]... [--jobs N] [--fit PATH] [--chunk K]
#                              [--rows LIST | --failed-only] [--force]
#                              WELLS.csv OUT [zorvek-fit options for every well...]
#
# zorvek-fit: --fit PATH, else the one next to this script, else PATH.
# Exit status: parallel's when a job failed (the number of failed jobs, at
# most 100; 255 and above: parallel itself failed), else the merge's (0 every
# well fitted, 1 some failed or missing, 2 bad input or nothing ran).
set -euo pipefail
here=$(cd -- "$(dirname -- "$0")" && pwd)
source "$here/survey-common.sh"

fit=
jobs=
chunk=1
logins=()
choice=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --sshlogin) logins+=(--sshlogin "$2"); shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --fit) fit="$2"; shift 2 ;;
    --chunk) chunk="$2"; shift 2 ;;
    --rows) choice+=(--rows "$2"); shift 2 ;;
    --failed-only|--force) choice+=("$1"); shift ;;
    --help|-h) sed -n '2,19p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
if [[ $# -lt 2 ]]; then
  echo "usage: $0 [--sshlogin LOGIN]... [--jobs N] [--fit PATH] [--chunk K] [--rows LIST | --failed-only] [--force] WELLS.csv OUT [options...]" >&2
  exit 2
fi
wells="$1"; out="$2"; shift 2
[[ "$chunk" =~ ^[1-9][0-9]*$ ]] || { echo "$0: --chunk $chunk is not a positive number" >&2; exit 2; }
[[ -z "$jobs" || "$jobs" =~ ^[0-9]+%?$ ]] || { echo "$0: --jobs $jobs is not a number" >&2; exit 2; }
command -v parallel >/dev/null || { echo "$0: GNU parallel not found" >&2; exit 2; }
fit=$(resolve_fit "$fit" "$here") || exit 2
out=$(absolute_folder "$out") || exit 2

# 1. The manifest, and the rows to fit.
plan=$("$fit" --wells "$wells" --out "$out" --prepare "${choice[@]}") || exit $?
read -r count rows <<<"$plan"
if [[ "$count" -eq 0 ]]; then
  echo "${0##*/}: every well of the survey is fitted; merging only" >&2
  exec "$fit" --merge "$out"
fi
tasks=$(( (count + chunk - 1) / chunk ))
mkdir -p -- "$out/logs"

# 2. The jobs. Every word is quoted by parallel for the remote shell (-q); a
# failing well leaves its fit-error.txt and does not stop the others.
args=(--will-cite --halt never --joblog "$out/logs/parallel.log")
[[ -n "$jobs" ]] && args+=(--jobs "$jobs")
[[ ${#logins[@]} -gt 0 ]] && args+=("${logins[@]}")
set +e
seq 1 "$tasks" | parallel "${args[@]}" -q "$fit" --survey "$out" --rows "$rows" --task {} --chunk "$chunk" \
  --threads 1 --quiet "$@"
status=$?
# 3. The merge: every well of the manifest, fitted, failed or missing.
"$fit" --merge "$out"
merged=$?
set -e
if [[ $status -ne 0 ]]; then
  echo "${0##*/}: $status of $tasks parallel jobs failed (see $out/logs/parallel.log)" >&2
  exit "$status"
fi
exit "$merged"
