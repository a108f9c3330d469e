#!/usr/bin/env bash
# A survey through scripts/survey-slurm.sh on a private single-node Slurm
# (tests/cluster/private_slurm.sh, on the loopback alone): broken
# wells, a task cancelled while pending, a task killed while it runs, the
# wells not fitted resubmitted, a smaller survey into the same folder. Every
# well is accounted for and nothing of an older survey stays. Skipped (77)
# where Slurm or munge cannot start.
set -euo pipefail
fit="$1"; source="$2"
work=$(mktemp -d)
source "$source/tests/cluster/private_slurm.sh"
trap 'slurm_stop; rm -rf -- "$work"' EXIT
slurm_start "$work/slurm" 4 || exit $?
source "$source/tests/cluster/survey_lib.sh"
cd "$work"
copy_example .
fail() {
  echo "FAILED: $*"
  tail -n 20 "$work/slurm/log/slurmctld.log" "$work"/s/logs/* 2>/dev/null || true
  exit 1
}
submit() { "$source/scripts/survey-slurm.sh" --fit "$fit" "$@"; }
job_of() { sed -n "s/^submitted $1 job \([0-9]*\).*/\1/p" "$2"; }

mkfifo never-written.csv
make_wells wells.csv hang=never-written.csv S-01=S-01.csv S-02=S-02.csv broken=missing.csv S-03=S-03.csv S-04=S-04.csv

# Refused before anything is submitted: a malformed wells file, no program.
printf 'well,input,observations\nS-01,tritium.dat\n' > malformed.csv
set +e
submit malformed.csv m --model dispersion > /dev/null 2> malformed.err; malformed=$?
"$source/scripts/survey-slurm.sh" --fit "$work/no-such-fit" wells.csv m > /dev/null 2> nofit.err; nofit=$?
set -e
[[ $malformed -eq 2 && $nofit -eq 2 ]] || fail "exit $malformed / $nofit for a malformed wells file / a missing program"
grep -q "line 2: expected 3 fields" malformed.err && grep -q "not found or not executable" nofit.err || fail "$(cat malformed.err nofit.err)"
[[ -z "$(squeue -h)" ]] || fail "a job was submitted: $(squeue)"

# One task at a time: task 1 hangs on its FIFO, task 3 waits behind it and is
# cancelled; then task 1 is killed (SIGKILL to the whole batch job).
submit --throttle 1 --chunk 1 wells.csv s --model dispersion > submit.out
id=$(job_of array submit.out); mid=$(job_of merge submit.out)
[[ -n "$id" && -n "$mid" ]] || fail "no job ids in: $(cat submit.out)"
for _ in $(seq 1 300); do [[ -d s/.partial/hang ]] && break; sleep 0.1; done
[[ -d s/.partial/hang ]] || fail "task 1 did not start"
scancel "${id}_3"
scancel --full --signal=KILL "${id}_1"
slurm_wait_job "$mid" 240 || fail "the merge did not run"
expect_wells s/survey-summary.csv hang:missing S-01:fitted S-02:missing broken:failed S-03:fitted S-04:fitted
[[ "$(error_of s/survey-summary.csv hang)" == "did not finish" ]] || fail "hang: $(error_of s/survey-summary.csv hang)"
[[ "$(error_of s/survey-summary.csv S-02)" == "never ran" ]] || fail "S-02: $(error_of s/survey-summary.csv S-02)"
grep -q "6 wells: 3 fitted, 1 failed, 2 missing" "s/logs/$mid-merge.out" || fail "merge log: $(cat "s/logs/$mid-merge.out")"
grep -q "well 'broken' (row 4): failed: .*missing.csv" "s/logs/${id}_4.out" || fail "the failed task's log does not say why"
ls slurm-*.out >/dev/null 2>&1 && fail "Slurm logs in the submit folder"

# The wells not fitted, resubmitted; the FIFO is now a file. The broken well fails again.
rm never-written.csv; cp S-05.csv never-written.csv
set +e; submit --wait --failed-only wells.csv s --model dispersion > resubmit.out 2>&1; status=$?; set -e
[[ $status -eq 1 ]] || fail "resubmission: exit $status ($(cat resubmit.out))"
grep -q "3 wells in 3 tasks" resubmit.out || fail "$(cat resubmit.out)"
expect_wells s/survey-summary.csv hang:fitted S-01:fitted S-02:fitted broken:failed S-03:fitted S-04:fitted

# A smaller survey into the same folder: refused (nothing submitted), then replaced.
make_wells small.csv S-06=S-06.csv S-07=S-07.csv
set +e; submit --wait small.csv s --model dispersion > small.out 2>&1; status=$?; set -e
[[ $status -eq 2 ]] && grep -q "holds another survey" small.out || fail "a survey into another's folder: $status $(cat small.out)"
[[ -z "$(squeue -h)" ]] || fail "a job was submitted"
submit --wait --force small.csv s --model dispersion > small.out 2>&1 || fail "replacing survey: $(cat small.out)"
expect_wells s/survey-summary.csv S-06:fitted S-07:fitted
for old in hang S-01 S-02 broken S-03 S-04; do [[ ! -e "s/$old" ]] || fail "s/$old of the replaced survey is still there"; done
[[ $(ls s/logs | wc -l) -eq 3 ]] || fail "logs of the replaced survey: $(ls s/logs)"
echo "survey on a private Slurm: every well accounted for, nothing stale"
