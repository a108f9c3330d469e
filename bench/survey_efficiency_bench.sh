#!/usr/bin/env bash
# Survey efficiency in one process: WELLS wells (the example's 50 observation
# files over and over, each well its own name) fitted by zorvek-fit --wells
# with 1, 4, 8 and 15 threads, each the median of REPEATS runs; efficiency =
# T1 / (p Tp). The goal: >= 0.8 on 15 threads. A measurement, not a test:
# run it by hand on an otherwise idle machine.
#
# On a shared machine the wall time alone cannot tell a survey whose threads
# wait for work from one whose threads wait for cores that other processes
# hold, so each line also gives the run's CPU time (user + system, of the
# same median run), the CPUs it kept busy (CPU time / wall time), the work
# efficiency C1 / Cp (below 1 when threads add work: locks, spinning,
# memory traffic) and the load average (1 minute) as the run started. A survey
# that waits for work keeps fewer than p CPUs busy on an idle machine; one
# that waits for cores keeps about p * 15 / max(15, load) busy.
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

median_line() { sort -g -k1,1 | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'; }
printf 'survey of %s wells, --model %s, load average at the start %s\n' "$count" "$model" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%8s %10s %10s %10s %10s %10s %8s\n' threads "wall [s]" efficiency "CPU [s]" "CPUs busy" "work eff." load
t1="" c1=""
for p in 1 4 8 15; do
  for r in $(seq 1 "$repeats"); do
    rm -rf "$work/out"
    # bash's time keyword: wall, user and system seconds of the run, its threads included.
    { TIMEFORMAT='%R %U %S'; time "$fit" --wells "$work/wells.csv" --out "$work/out" --threads "$p" --quiet \
        --model "$model" >/dev/null 2>&1 || true; } 2>&1 | awk -v l="$(cut -d' ' -f1 /proc/loadavg)" '{ print $1, $2 + $3, l }'
  done > "$work/times"
  read -r tp cp load < <(median_line < "$work/times")
  [ -z "$t1" ] && t1=$tp && c1=$cp
  awk -v p="$p" -v t1="$t1" -v tp="$tp" -v c1="$c1" -v cp="$cp" -v l="$load" \
    'BEGIN { printf "%8s %10.2f %10.2f %10.2f %10.2f %10.2f %8s\n", p, tp, t1 / (p * tp), cp, cp / tp, c1 / cp, l }'
done
