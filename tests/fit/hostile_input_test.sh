#!/usr/bin/env bash
# zorvek-fit against hostile files, options, signals and disks, end to end:
# one case (or a few) for each kind of fault found by an adversarial round.
# Every refusal is exit status 2 with one message that names its cause;
# nothing half written is ever left in an output folder.
#   hostile_input_test.sh ZORVEK-FIT SOURCE-DIR
set -uo pipefail
fit=$(realpath "$1"); source=$(realpath "$2")
work=$(mktemp -d)
mounted=""
cleanup() {
  [[ -n "$mounted" ]] && umount "$mounted" 2>/dev/null
  rm -rf -- "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
cp "$source/examples/tritium-annual/input.dat" tritium.dat
cp "$source/examples/tritium-annual/observations.dat" obs.dat
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS PATTERN -- ARGS: runs zorvek-fit, checks the exit status and
# that standard error matches the pattern (grep -E) in one line.
expect() {
  local status="$1" pattern="$2"; shift 3
  local got
  timeout -k 10 120 "$fit" --quiet "$@" >out.txt 2>err.txt
  got=$?
  if [[ $got -ne $status ]]; then fail "exit $got, expected $status: $* ($(head -c 300 err.txt))"; return; fi
  if [[ -n "$pattern" ]] && ! grep -qE -- "$pattern" err.txt; then fail "message of '$*': $(head -c 300 err.txt), expected /$pattern/"; fi
  if [[ $status -eq 2 && $(wc -l <err.txt) -ne 1 ]]; then fail "not one line: $*: $(cat err.txt)"; fi
  if grep -q $'\x1b' err.txt; then fail "a raw ESC reached standard error: $*"; fi
}
one=(--input tritium.dat --observations obs.dat --model dispersion)

# 1. A classic observation file with more lines than its count.
{ cat obs.dat; echo "2001.5 20.0"; } > surplus.dat
sed -i '1s/^  8/  9/' surplus.dat; echo "2002.5 19.0" >> surplus.dat
expect 2 "more line\(s\) of observations than the count" -- --input tritium.dat --observations surplus.dat --out o

# 2. Study keys checked in every table; mixed time units; a folder as the study.
study() { printf '[[tracer]]\ninput = "tritium.dat"\nobservations = "obs.dat"\n%s' "$1" > s.toml; }
study 'errors = "5%"'$'\n'
expect 2 "line 4, key tracer\[1\]\.errors: unknown key .*did you mean 'error'" -- --study s.toml --out o
study $'[modle]\nT = [1, 100]\n'
expect 2 "line 4, key modle: unknown key .*did you mean 'model'" -- --study s.toml --out o
study $'[model]\nT = [-5, 100]\n'
expect 2 "study file 's.toml', line 5, key model\.T: the range must be positive" -- --study s.toml --out o
grep -q "command line" err.txt && fail "a study value named as a command-line option"
cp "$source/examples/oxygen18-monthly/input.dat" o18.dat; cp "$source/examples/oxygen18-monthly/observations.dat" o18obs.dat
study $'error = 1\n[[tracer]]\ninput = "o18.dat"\nobservations = "o18obs.dat"\nerror = 0.1\n'
expect 2 "one T cannot be applied in two time units" -- --study s.toml --out o
mkdir -p folder.toml
expect 2 "it is a folder, not a study file" -- --study folder.toml --out o

# 3. Non-finite values refused where read; objectives that cannot lie.
expect 2 "--cbeta: not a finite number: 'nan'" -- "${one[@]}" --cbeta nan --out o
study $'cbeta = nan\n'
expect 2 "key tracer\[1\]\.cbeta: not a finite number" -- --study s.toml --out o
printf 'time,value\n1975.5,1e308\n1985.5,-1e308\n1995.5,1e308\n' > huge.csv
expect 2 "not a finite number at any point: observation 1 of huge.csv is 1e\+308" -- --input tritium.dat --observations huge.csv --model dispersion --out o
expect 2 "not a finite number at any point: the error of observation 1 .* is 1e-308" -- "${one[@]}" --error 1e-308 --out o
[[ -e o ]] && fail "a refused run left its output folder"
printf 'time,value,error\n1975.5,215.1,0\n1982.5,100,5\n' > zero-error.csv
expect 2 "observation file 'zero-error.csv', line 2, column 3 .error.: an error must be greater than 0" -- --input tritium.dat --observations zero-error.csv --out o
grep -q "percentage of a zero value" err.txt && fail "an error column of 0 blamed on a percentage"
printf 'time,value\n1975.5,0\n1982.5,100\n' > zero-value.csv
expect 2 "zero-value.csv', error of observation 1: a percentage of a zero value is 0" -- --input tritium.dat --observations zero-value.csv --error 5% --out o
# An error bar of 9e307 reaches infinity on the figure's axis: drawn, not cast to int.
printf 'time,value,error\n1975.5,215.1,9e307\n1982.5,100,5\n1990.5,45,3\n1995.5,30,2\n' > wide.csv
expect 0 "" -- --input tritium.dat --observations wide.csv --model dispersion --out wide
[[ -s wide/fit-curves.png ]] || fail "no curves figure with an error bar of 9e307"

# 4. The posterior samples free parameters only; --samples has a maximum.
expect 0 "" -- "${one[@]}" --T 20 --posterior --samples 2000 --out post
head -n 1 post/posterior-dispersion.csv | grep -q '^PD \[-\],SS' || fail "a fixed T was sampled: $(head -n 1 post/posterior-dispersion.csv)"
grep -q "posterior\|POSTERIOR" post/fit-report.txt || fail "no posterior section"
expect 2 "every parameter of the piston-flow model is fixed" -- --input tritium.dat --observations obs.dat --model piston-flow --T 20 --posterior --out o
expect 2 "--samples '100000000': out of range \(100 to 1000000\)" -- "${one[@]}" --posterior --samples 100000000 --out o

# 5. A reused output folder holds one run; two runs into one folder do not mix.
expect 0 "" -- --input tritium.dat --observations obs.dat --out reuse
expect 0 "" -- "${one[@]}" --out reuse
ls reuse | grep -E 'exponential-piston|linear-piston|piston-flow' && fail "another model's files of the earlier run stayed"
[[ -f reuse/answers-dispersion-1.txt && -f reuse/fit-profile-dispersion.csv ]] || fail "the new run's files are missing"
echo "my notes" > reuse/notes.txt
expect 0 "" -- "${one[@]}" --out reuse
[[ -f reuse/notes.txt ]] || fail "a file that is not the program's own was removed"
timeout -k 10 120 "$fit" --quiet "${one[@]}" --posterior --samples 20000 --out race >/dev/null 2>race1.txt &
first=$!
for _ in $(seq 1 100); do [[ -e race/.zorvek-fit.lock ]] && break; sleep 0.05; done
expect 2 "another zorvek-fit run is writing into this folder" -- --input tritium.dat --observations obs.dat --model piston-flow --out race
wait $first || fail "the first of two runs into one folder failed: $(cat race1.txt)"
ls race | grep -q piston-flow && fail "the refused run's files mixed into the first run's folder"
[[ -f race/posterior-dispersion.csv ]] || fail "the first run's files are missing"

# 6. More observations than a classic observation file can count: no answers, the report says why.
awk 'BEGIN { print "time,value"; for (i = 0; i < 1200; i++) printf "%.4f,%.3f\n", 1961 + i * 0.032, 30 + 10 * sin(i) }' > many.csv
expect 0 "" -- --input tritium.dat --observations many.csv --model piston-flow --out many
ls many | grep -qE '^answers-|^fit-observations.dat' && fail "classic answers written for 1200 observations"
grep -q "counts at most 999 observations" many/fit-report.txt || fail "the report does not say why there are no answers"

# 7. Endless devices, FIFOs and process substitution.
expect 2 "observation file '/dev/zero', a line: line too long" -- --input tritium.dat --observations /dev/zero --out o
mkfifo fifo.toml
printf '[[tracer]]\ninput = "%s/tritium.dat"\nobservations = "%s/obs.dat"\n[model]\nkind = "dispersion"\n' "$work" "$work" > fifo.toml &
expect 0 "" -- --study fifo.toml --out fifo
wait
expect 0 "" -- --input <(cat tritium.dat) --observations <(cat obs.dat) --model dispersion --out subst
cmp -s subst/fit-input.dat tritium.dat || fail "the copy of an input read from a pipe differs"

# 8. A full disk: nothing half written, the system's cause named, the folder
# as it was. A small tmpfs where this user may mount one, else a file size
# limit (its signal ignored, as a shell script may).
mkdir -p small
if mount -t tmpfs -o size=64k tmpfs small 2>/dev/null; then
  mounted="$work/small"
  mkdir small/out; echo old > small/out/fit-summary.csv; echo mine > small/out/notes.txt
  cp -r small/out before
  expect 2 "No space left on device" -- --input tritium.dat --observations obs.dat --out small/out
else
  expect 0 "" -- "${one[@]}" --out small/out
  cp -r small/out before
  (trap '' XFSZ; ulimit -f 64; "$fit" --quiet --input tritium.dat --observations obs.dat --out small/out >/dev/null 2>err.txt)
  [[ $? -eq 2 ]] || fail "a run past the file size limit did not end with status 2"
  grep -q "File too large" err.txt || fail "the file size limit is not named: $(cat err.txt)"
fi
diff -r before small/out >/dev/null || fail "a run on a full disk changed the output folder: $(diff -r before small/out | head -5)"
ls -a small/out | grep -q staging && fail "a staging folder stayed on the full disk"
[[ -n "$mounted" ]] && umount small && mounted=""

# 9. Signals: stop at the next batch, one line, 130/143, the folder as it was.
for signal in INT TERM; do
  expect 0 "" -- "${one[@]}" --out sig
  cp -r sig sig-before
  timeout -k 10 120 "$fit" --quiet --input tritium.dat --observations obs.dat --posterior --out sig >/dev/null 2>sig.txt &
  pid=$!
  sleep 3
  kill -s "$signal" "$pid"
  sent=$(date +%s%N)
  wait "$pid"; status=$?
  took=$(( ($(date +%s%N) - sent) / 1000000 ))
  want=$([[ $signal == INT ]] && echo 130 || echo 143)
  [[ $status -eq $want ]] || fail "SIG$signal: exit $status, expected $want"
  [[ $(wc -l <sig.txt) -eq 1 ]] && grep -q "interrupted by SIG$signal" sig.txt || fail "SIG$signal: message $(cat sig.txt)"
  (( took < 5000 )) || fail "SIG$signal: stopped after $took ms"
  diff -r sig-before sig >/dev/null || fail "SIG$signal: the output folder changed"
  rm -rf sig sig-before
done

# 10. Messages.
printf '  3\x1b[31mRED\n1975.5 215.1\n1985.5 71.8\n' > esc.dat; printf '1995.5 x\x1b]0;title\x07\n' >> esc.dat
expect 2 "x\\\\x1b\]0;title\\\\x07" -- --input tritium.dat --observations esc.dat --out o
study $'[model]\nkind = "a\\u0000b"\n'
expect 2 "unknown model 'a\\\\x00b'" -- --study s.toml --out o
expect 2 "--threads '4abc': not a whole number \(1 to 256\)" -- "${one[@]}" --threads 4abc --out o
study ''
expect 2 "--threads '4abc': not a whole number" -- --study s.toml --threads 4abc --out o
expect 2 "--row '0': out of range" -- --wells none.csv --row 0
[[ $(wc -c <err.txt) -lt 200 ]] || fail "--row 0: a message of $(wc -c <err.txt) bytes"
expect 2 "--seed '18446744073709551616': out of range" -- "${one[@]}" --posterior --seed 18446744073709551616 --out o
"$fit" --help >/dev/full 2>err.txt && fail "--help into a full stdout exited 0"
grep -q "No space left on device" err.txt || fail "--help into /dev/full: $(cat err.txt)"
"$fit" --help | grep -q -- "--input .*required unless --study or --wells" || fail "--help does not say when --input is required"
"$fit" --help | grep -q "REQUIRED" && fail "--help marks an option REQUIRED"
expect 2 "--input: required \(unless --study or --wells" -- --observations obs.dat --out o
echo target > target.txt
mkdir -p link && ln -s "$work/target.txt" link/fit-report.txt
expect 0 "" -- "${one[@]}" --out link
[[ $(cat target.txt) == target ]] || fail "a symbolic link named fit-report.txt was followed"
[[ -f link/fit-report.txt && ! -L link/fit-report.txt ]] || fail "fit-report.txt is not the run's own file"

[[ $failures -eq 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "all hostile-input cases passed"
