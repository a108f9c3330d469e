#!/usr/bin/env bash
# The 50-well example survey, every model: each solution's profile intervals
# of T nest, T_low95 <= T_low68 <= T <= T_high68 <= T_high95, or the 68 %
# ends are both empty (a solution above the 68 % bound has no 68 % interval).
set -euo pipefail
fit="$1"; source="$2"
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd "$source/examples/survey"
# One well of the example fails on purpose (status 1); the others are checked.
set +e
"$fit" --wells wells.csv --out "$work/survey" --threads 4 --quiet >/dev/null
status=$?
set -e
[[ $status -le 1 ]] || { echo "zorvek-fit exit status $status"; exit 1; }
awk -F, '
NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i; next }
$(c["T"]) == "" { next }
{
    rows++
    t = $(c["T"]) + 0; lo95 = $(c["T_low95"]); hi95 = $(c["T_high95"]); lo68 = $(c["T_low68"]); hi68 = $(c["T_high68"])
    bad = lo95 == "" || hi95 == "" || !(lo95 + 0 <= t && t <= hi95 + 0)
    if (lo68 != "" || hi68 != "")
        bad = bad || lo68 == "" || hi68 == "" ||
              !(lo95 + 0 <= lo68 + 0 && lo68 + 0 <= t && t <= hi68 + 0 && hi68 + 0 <= hi95 + 0)
    if (bad) { n++; print "not nested: " $0 }
}
END {
    if (rows < 150) { print "only " rows " solutions in the survey"; exit 1 }
    exit n > 0
}' "$work/survey/survey-summary.csv"
