#!/usr/bin/env bash
# Runs one re-entrancy case against the cancomm stand-in and checks what it left behind.
# Usage: reent-run.sh CASE OUTDIR -- runner... calvaro.exe [options]
# CASE is a host script whose comment lines also say what to expect:
#   #scenario LINE   a line of the stand-in's scenario (KVI_SIM_SCENARIO)
#   #memo LINE       the status memo at the end, line by line, exactly
#   #control block|probe|untouched   the control thermometer the CAN trace leaves in effect
#   #count N TEXT    the host's output has exactly N lines containing TEXT
# Always checked: exit status 0 and "script passed"; every board opened is released, the trace
# ends with the release, and no call goes to a board that is not open.
set -uo pipefail
case_file=$1 out=$2
shift 3
root=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$out"
rm -rf "${out:?}"/*

# The probe 1234 and the settings in the Calvaro data directory of the prefix, for this run
# only: the other tests of the prefix expect the directory as it was.
"$root/scripts/wine-prefix.sh" || exit 1
data=${KVI_WINEPREFIX:-$root/build/wineprefix}/drive_c/CvCalvaro/KVI
mkdir -p "$data" "$out/data-before" && cp -a "$data/." "$out/data-before/" || exit 1
trap 'rm -rf "$data" && mkdir -p "$data" && cp -a "$out/data-before/." "$data/"' EXIT
rm -rf "${data:?}"/* && cp "$root/examples/KVI.ini" "$root/examples/1234.cfg" "$data/" || exit 1

sed -n 's/^#scenario //p' "$case_file" >"$out/scenario.scn"
sed -n 's/^#memo //p' "$case_file" >"$out/memo-expected.txt"
control=$(sed -n 's/^#control //p' "$case_file")
export KVI_SIM_TRACE=$out/trace.txt
if [ -s "$out/scenario.scn" ]; then
  export KVI_SIM_SCENARIO=$out/scenario.scn
else
  unset KVI_SIM_SCENARIO
fi

# Through a file: a wineserver started here would hold a pipe open until it exits.
"$@" --script "$case_file" --memo-out "$out/memo.txt" >"$out/stdout.txt" 2>&1
rc=$?
sed 's/\r$//' "$out/stdout.txt"
[ $rc = 77 ] && exit 77
fail=0
problem() {
  echo "reent-run: $*" >&2
  fail=1
}
[ $rc = 0 ] || problem "exit status $rc, expected 0"
grep -q '^script passed' "$out/stdout.txt" || problem "the script did not pass"

sed -i 's/\r$//' "$out/memo.txt" 2>/dev/null
if ! diff -u "$out/memo-expected.txt" "$out/memo.txt" >"$out/memo.diff"; then
  problem "the status memo differs from the expected one:"
  cat "$out/memo.diff" >&2
fi

while read -r n text; do
  got=$(grep -cF -- "$text" "$out/stdout.txt")
  [ "$got" = "$n" ] || problem "$got output lines contain \"$text\", expected $n"
done < <(sed -n 's/^#count //p' "$case_file")

trace=$out/trace.txt
touch "$trace"
read -r opened released board0 last active < <(awk '
  /^CV_InitBoard\(board -> 1,.*\) = 0$/ { opened++ }
  /^CV_ReleaseBoard\(board 1\)$/ { released++ }
  /\(board 0[,)]/ { board0++ }
  /0x6038\/7, len 1, data [0-9A-F][0-9A-F]\) = 0$/ { pending = substr($0, index($0, "data ") + 5, 2) }
  /0x6020\/4, len 1, data 01\) = 0$/ { active = pending }
  { last = $0 }
  END {
    gsub(/ /, "_", last)
    printf "%d %d %d %s %s\n", opened, released, board0, (last == "" ? "-" : last), (active == "" ? "-" : active)
  }' "$trace")
[ "$opened" = "$released" ] || problem "the board was opened $opened times and released $released times"
[ "$opened" = 0 ] || [ "$last" = "CV_ReleaseBoard(board_1)" ] ||
  problem "the CAN trace does not end with the board's release: ${last//_/ }"
[ "$board0" = 0 ] || problem "$board0 calls went to a board that is not open (board 0)"
case $control in
  block) [ "$active" = 00 ] || problem "control ends on thermometer $active, not the block (00)" ;;
  probe) [ "$active" = 03 ] || problem "control ends on thermometer $active, not the probe (03)" ;;
  untouched) [ "$active" = - ] || problem "the control thermometer was switched ($active)" ;;
  *) problem "the case says no #control block|probe|untouched" ;;
esac
[ $fail = 0 ] && echo "reent-run: $(basename "$case_file"): memo, trace and control as expected"
exit $fail
