#!/usr/bin/env bash
# A survey in one process when things go wrong: broken wells, a well killed
# while it runs, wells that never ran, a smaller survey into the same folder,
# well names that collide or are too long, a malformed or endless wells
# file, a re-run of one row with other options. Every well of the manifest
# is in the summary exactly as it stands, and nothing of another survey.
set -euo pipefail
fit="$1"; source="$2"
work=$(mktemp -d)
hang=
trap '[[ -n "$hang" ]] && kill -KILL "$hang" 2>/dev/null; rm -rf -- "$work"' EXIT
source "$source/tests/cluster/survey_lib.sh"
cd "$work"
copy_example .
fail() { echo "FAILED: $*"; exit 1; }

# 1. Broken wells, a well that never ran, a well killed on the way.
mkfifo never-written.csv
make_wells wells.csv S-01=S-01.csv broken=missing.csv S-02=S-02.csv bad-data=tritium.dat \
  hang=never-written.csv S-03=S-03.csv
"$fit" --wells wells.csv --out s --prepare --quiet > plan.txt
[[ "$(cat plan.txt)" == "6 1-6" ]] || fail "plan $(cat plan.txt)"
# The hanging well (its observation file a FIFO no one writes) is killed
# while it runs; rows 1-4 run as one task; row 6 never runs.
"$fit" --survey s --rows 5 --model dispersion --quiet 2>/dev/null & hang=$!
for _ in $(seq 1 100); do [[ -d s/.partial/hang ]] && break; sleep 0.1; done
[[ -d s/.partial/hang ]] || fail "the hanging well did not start"
kill -KILL "$hang"; wait "$hang" 2>/dev/null || true; hang=
set +e
"$fit" --survey s --rows 1-4 --task 1 --chunk 4 --model dispersion --quiet 2> task.err
task=$?
"$fit" --merge s > merge.out 2> merge.err
merged=$?
set -e
[[ $task -eq 1 ]] || fail "task exit $task, expected 1 (wells failed)"
grep -q "well 'broken' (row 2): failed: .*missing.csv" task.err || fail "the task's log does not name the broken well"
[[ $merged -eq 1 ]] || fail "merge exit $merged, expected 1"
expect_wells s/survey-summary.csv S-01:fitted broken:failed S-02:fitted bad-data:failed hang:missing S-03:missing
[[ "$(error_of s/survey-summary.csv hang)" == "did not finish" ]] || fail "hang: $(error_of s/survey-summary.csv hang)"
[[ "$(error_of s/survey-summary.csv S-03)" == "never ran" ]] || fail "S-03: $(error_of s/survey-summary.csv S-03)"
grep -qx "zorvek-fit: 6 wells: 2 fitted, 2 failed, 2 missing; s/survey-summary.csv" merge.out || fail "$(cat merge.out)"
grep -q "well 'S-03' (row 6): never ran" merge.err || fail "the merge does not name the well that never ran"

# The wells not fitted, and only those, run again; the FIFO is now a file.
rm never-written.csv; cp S-04.csv never-written.csv
"$fit" --wells wells.csv --out s --prepare --failed-only > plan.txt
[[ "$(cat plan.txt)" == "4 2,4-6" ]] || fail "failed-only plan $(cat plan.txt)"
touch -d '2000-01-01' s/S-01/fit-summary.csv
set +e; "$fit" --wells wells.csv --out s --failed-only --model dispersion --quiet > rerun.out 2>/dev/null; rerun=$?; set -e
[[ $rerun -eq 1 ]] || fail "re-run exit $rerun"
[[ $(stat -c %Y s/S-01/fit-summary.csv) -lt 1000000000 ]] || fail "a fitted well was fitted again by --failed-only"
expect_wells s/survey-summary.csv S-01:fitted broken:failed S-02:fitted bad-data:failed hang:fitted S-03:fitted
[[ ! -e s/.partial ]] || fail "s/.partial left behind"

# 2. A smaller survey into the same folder: refused, then replaced with --force.
make_wells small.csv S-05=S-05.csv
set +e; "$fit" --wells small.csv --out s --model dispersion --quiet >/dev/null 2> refused.err; refused=$?; set -e
[[ $refused -eq 2 ]] || fail "a survey into another survey's folder: exit $refused"
grep -q "holds another survey" refused.err || fail "$(cat refused.err)"
[[ ! -d s/S-05 ]] || fail "the refused survey fitted a well"
"$fit" --wells small.csv --out=s --force --model dispersion --quiet > small.out
grep -qx "zorvek-fit: 1 well: 1 fitted, 0 failed, 0 missing; s/survey-summary.csv" small.out || fail "$(cat small.out)"
expect_wells s/survey-summary.csv S-05:fitted
for old in S-01 broken S-02 bad-data hang S-03; do [[ ! -e "s/$old" ]] || fail "s/$old of the replaced survey is still there"; done

# 3. Names that collide or are too long: each well its own folder, listed in the manifest.
long=$(printf 'W%.0s' $(seq 1 300))
make_wells names.csv A=S-06.csv A_3=S-07.csv A=S-08.csv "$long=S-09.csv" "logs=S-10.csv" "a b=S-11.csv" "a_b=S-12.csv"
"$fit" --wells names.csv --out n --model dispersion --quiet >/dev/null
expect_wells n/survey-summary.csv A:fitted A_3:fitted A:fitted "$long:fitted" logs:fitted "a b:fitted" a_b:fitted
folders=$(tail -n +2 n/survey-wells.csv | cut -d, -f3)
[[ $(sort -u <<<"$folders" | wc -l) -eq 7 ]] || fail "folders not unique: $folders"
while read -r f; do
  [[ -f "n/$f/fit-summary.csv" && ${#f} -le 80 && "$f" != logs ]] || fail "folder '$f'"
done <<<"$folders"
# The first A keeps its name; the same input gives the same folders.
[[ $(sed -n 2p n/survey-wells.csv | cut -d, -f3) == A ]] || fail "the first A lost its folder name"
"$fit" --wells names.csv --out n2 --prepare >/dev/null
cmp <(cut -d, -f1-3 n/survey-wells.csv) <(cut -d, -f1-3 n2/survey-wells.csv) || fail "folders differ between two runs"

# 4. Wells files that are refused before anything runs.
printf 'well,input,observations\nS-01,tritium.dat,S-01.csv\nS-02,tritium.dat\n' > malformed.csv
set +e; "$fit" --wells malformed.csv --out m --quiet 2> malformed.err; status=$?; set -e
[[ $status -eq 2 && ! -e m/survey-wells.csv ]] || fail "malformed wells file: exit $status"
grep -q "line 3: expected 3 fields, found 2" malformed.err || fail "$(cat malformed.err)"
set +e; "$fit" --wells /dev/zero --out z --quiet 2> zero.err; status=$?; set -e
[[ $status -eq 2 ]] && grep -q "line 1: line too long" zero.err && ! grep -q "empty file" zero.err || fail "/dev/zero: $(cat zero.err)"
[[ $(wc -c < zero.err) -lt 400 ]] || fail "the message on /dev/zero is $(wc -c < zero.err) bytes"
printf 'well,%0500d\n' 0 > header.csv
set +e; "$fit" --wells header.csv --out h --quiet 2> header.err; set -e
grep -q "not 'well,0\{35\}\.\.\.'$" header.err || fail "$(cat header.err)"
# A wells file from a pipe: read once; paths relative to the working folder.
"$fit" --wells <(printf 'well,input,observations\nP,tritium.dat,S-01.csv\n') --out p --model dispersion --quiet >/dev/null
expect_wells p/survey-summary.csv P:fitted
set +e; "$fit" --merge nowhere >/dev/null 2> nomerge.err; status=$?; set -e
[[ $status -eq 2 ]] && grep -q "holds no survey" nomerge.err || fail "merge of a folder without a survey: $status"

# 5. One row re-run with other options: one column set for all rows.
make_wells two.csv X=S-01.csv Y=S-02.csv
"$fit" --wells two.csv --out t --model dispersion --quiet >/dev/null
"$fit" --wells two.csv --out t --rows 2 --model dispersion --posterior --samples 2000 --samples-file none --quiet >/dev/null
expect_wells t/survey-summary.csv X:fitted Y:fitted
head -n 1 t/survey-summary.csv | grep -q ',AICc,.*,post_T_median,.*,status,error$' || fail "header $(head -n 1 t/survey-summary.csv)"
[[ -z "$(column_of t/survey-summary.csv X post_T_median | tr -d '\n')" ]] \
  || fail "X has posterior values it never sampled"
[[ -n "$(column_of t/survey-summary.csv Y post_T_median | tr -d '\n')" ]] \
  || fail "Y lost its posterior median"
ls t/Y/posterior-*.csv >/dev/null 2>&1 && fail "--samples-file none wrote samples"
echo "survey faults in one process: every well accounted for, nothing stale"
