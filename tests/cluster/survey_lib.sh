# Helpers of the survey fault tests (sourced): a small survey of the
# example's wells, and checks of its summary.

# make_wells FILE WELL... : a wells file of one-tracer wells; WELL is
# NAME=OBS (an observation file of examples/survey/observations, or a path).
make_wells() {
  local file="$1"; shift
  echo "well,input,observations" > "$file"
  local w
  for w in "$@"; do echo "${w%%=*},tritium.dat,${w#*=}" >> "$file"; done
}

# copy_example DIR: the example's input and the observations of S-01..S-12.
copy_example() {
  cp "$source/examples/survey/tritium.dat" "$1/"
  local i
  for i in 01 02 03 04 05 06 07 08 09 10 11 12; do cp "$source/examples/survey/observations/S-$i.csv" "$1/S-$i.csv"; done
}

# column_of SUMMARY WELL COLUMN: that column of the well's rows, one line each.
column_of() {
  python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
at = rows[0].index(sys.argv[3])
for r in rows[1:]:
    if r[0] == sys.argv[2]: print(r[at])' "$1" "$2" "$3"
}
# error_of SUMMARY WELL: the error column of the well's first row.
error_of() { column_of "$1" "$2" error | head -n 1; }

# expect_wells SUMMARY NAME:STATUS... : the summary holds exactly these
# wells, in this order, each with this status (a fitted well on one or more
# rows), and every row has the header's number of fields.
expect_wells() {
  python3 - "$@" <<'PY'
import csv, sys
summary, want = sys.argv[1], sys.argv[2:]
rows = list(csv.reader(open(summary, newline="")))
head = rows[0]
bad = [n + 1 for n, r in enumerate(rows) if len(r) != len(head)]
if bad: sys.exit(f"{summary}: rows {bad} do not have the header's {len(head)} fields")
got = []
for r in rows[1:]:
    k = r[0] + ":" + r[head.index("status")]
    if not got or got[-1] != k: got.append(k)
if got != want: sys.exit(f"{summary}: wells and status\n  expected {want}\n  found    {got}")
PY
}
