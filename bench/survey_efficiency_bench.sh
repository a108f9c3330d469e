#!/usr/bin/env bash
# Survey efficiency in one process: WELLS wells (the example's 50 observation
# files over and over, each well its own name) fitted by zorvek-fit --wells
# with 1, 4, 8 and 15 threads, each the median of REPEATS runs; efficiency =
# T1 / (p Tp). The goal: >= 0.8 on 15 threads. A measurement, not a test:
# run it by hand on an otherwise idle machine.
#
#   bench/survey_efficiency_bench.sh [ZORVEK_FIT] [WELLS] [MODEL] [REPEATS]
#   (defaults: build/release/zorvek-fit, 120 wells, all, 3 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
fit=$(realpath "${1:-build/release/zorvek-fit}")
count="${2:-120}"
model="${3:-all}"
repeats="${4:-3}"
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
source bench/survey_wells.sh
survey_wells "$work" "$count"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'survey of %s wells, --model %s, load average %s\n' "$count" "$model" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%8s %10s %10s\n' threads "wall [s]" efficiency
t1=""
for p in 1 4 8 15; do
  for r in $(seq 1 "$repeats"); do
    rm -rf "$work/out"
    start=$(now)
    "$fit" --wells "$work/wells.csv" --out "$work/out" --threads "$p" --quiet --model "$model" >/dev/null || true
    awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }'
  done > "$work/times"
  tp=$(median < "$work/times")
  [ -z "$t1" ] && t1=$tp
  printf '%8s %10.2f %10.2f\n' "$p" "$tp" "$(awk -v a="$t1" -v b="$tp" -v p="$p" 'BEGIN { print a / (p * b) }')"
done
