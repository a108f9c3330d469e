#!/usr/bin/env bash
# A survey through GNU parallel on two hosts, this machine (':') and one
# whose name cannot resolve: the script fails with parallel's status, and
# the merge and the summary name every well the dead host lost. Then the
# wells not fitted are run again here, and every well is fitted.
set -euo pipefail
source "$2/tests/cluster/isolate.sh"
fit="$1"; source="$2"
command -v parallel >/dev/null && command -v ssh >/dev/null || { echo "GNU parallel or ssh missing; skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
source "$source/tests/cluster/survey_lib.sh"
cd "$work"
copy_example .
make_wells wells.csv S-01=S-01.csv S-02=S-02.csv S-03=S-03.csv S-04=S-04.csv S-05=S-05.csv S-06=S-06.csv
fail() { echo "FAILED: $*"; exit 1; }

set +e
"$source/scripts/survey-parallel.sh" --fit "$fit" --jobs 1 --sshlogin : --sshlogin dead.invalid \
  wells.csv s --model dispersion > run.out 2> run.err
status=$?
set -e
# The jobs sent to the dead host (ssh exits 255) are in parallel's job log.
lost=$(awk -F'\t' 'NR > 1 && $2 == "dead.invalid" { print $1 }' s/logs/parallel.log | sort -n | paste -sd, -)
[[ -n "$lost" ]] || fail "no job went to the dead host: $(cat s/logs/parallel.log)"
n=$(tr ',' '\n' <<<"$lost" | wc -l)
[[ $status -eq $n ]] || fail "exit status $status, expected $n (the jobs lost)"
want=()
for r in 1 2 3 4 5 6; do
  if [[ ",$lost," == *",$r,"* ]]; then
    want+=("S-0$r:missing")
    grep -q "well 'S-0$r' (row $r): never ran" run.err || fail "the lost well S-0$r is not named: $(cat run.err)"
  else
    want+=("S-0$r:fitted")
  fi
done
expect_wells s/survey-summary.csv "${want[@]}"
grep -q "$n of 6 parallel jobs failed" run.err || fail "$(cat run.err)"

# The lost wells again, here only.
"$source/scripts/survey-parallel.sh" --fit "$fit" --failed-only wells.csv s --model dispersion >/dev/null
expect_wells s/survey-summary.csv S-01:fitted S-02:fitted S-03:fitted S-04:fitted S-05:fitted S-06:fitted
echo "GNU parallel with a dead host: the lost wells are named, and run again"
