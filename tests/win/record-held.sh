#!/usr/bin/env bash
# The record while its file cannot be written, through the real option in the host emulator
# against the cancomm stand-in (hardware path, probe 1234):
#   spreadsheet  another program holds today's file open without write sharing for a minute,
#                from the install on; the probe fails for a while meanwhile (a fall-back and a
#                return while held)
#   full-disk    the data directory is a small file system of its own, full from before the
#                install until a while after the setup, with room for one more line in today's
#                file (needs root and a tmpfs mount; skipped with the reason otherwise)
# Afterwards the file holds every line, in order: one probe line for every probe read the
# stand-in answered. The memo has one line for the failure and one for the recovery, and no
# handler failure; on the full disk the validation ran without its diagnostic file.
# Usage: record-held.sh spreadsheet|full-disk OUTDIR BITS HOLDER -- runner... calvaro.exe [options]
set -uo pipefail
mode=$1 out=$2 bits=$3 holder=$4
shift 5
root=$(cd "$(dirname "$0")/../.." && pwd)
hold_seconds=${KVI_RECORD_HOLD_SECONDS:-60}
mkdir -p "$out"
rm -rf "${out:?}"/*

"$root/scripts/wine-prefix.sh" || exit 1
data=${KVI_WINEPREFIX:-$root/build/wineprefix}/drive_c/CvCalvaro/KVI
mkdir -p "$data"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if [ "$mode" = full-disk ]; then
    mountpoint -q "$data" && umount "$data"
  else
    rm -rf "$data" && mkdir -p "$data" && cp -a "$out/data-before/." "$data/"
  fi
}

case $mode in
  spreadsheet)
    # For this run only: the other tests of the prefix expect the directory as it was.
    mkdir -p "$out/data-before" && cp -a "$data/." "$out/data-before/" || exit 1
    trap cleanup EXIT
    rm -rf "${data:?}"/*
    ;;
  full-disk)
    if [ "$(id -u)" != 0 ]; then
      echo "SKIPPED: a small file system for the data directory needs root (mount -t tmpfs)" >&2
      exit 77
    fi
    if ! mount -t tmpfs -o size=256k,mode=0755 kvi-record-full "$data" 2>"$out/mount.txt"; then
      echo "SKIPPED: this machine allows no tmpfs mount: $(cat "$out/mount.txt")" >&2
      exit 77
    fi
    trap cleanup EXIT
    ;;
  *)
    echo "usage: record-held.sh spreadsheet|full-disk OUTDIR BITS HOLDER -- runner..." >&2
    exit 2
    ;;
esac
cp "$root/examples/KVI.ini" "$root/examples/1234.cfg" "$data/" || exit 1

export KVI_SIM_TRACE=$out/trace.txt
script=$out/script.txt
{
  echo "install"
  echo "expect-value 0"
  echo 'wait-memo "CAN Network Initialized, Calvaro node = 2" 30000'
  echo "type-serial 1234"
  echo "press-continue"
  echo 'wait-memo "Temperature control active." 90000'
  echo 'wait-memo "ERROR! Unable to write record file" 120000'
  echo 'wait-memo " written again; " 180000'
  echo "pump 3000"
  echo "exit"
} >"$script"

if [ "$mode" = spreadsheet ]; then
  # Reads 20 to 27 of the probe fail: the fifth monitoring failure falls back, the fifth good
  # reading after them returns, both while the file is held.
  echo "reading 4 fail from 20 to 27" >"$out/scenario.scn"
  export KVI_SIM_SCENARIO=$out/scenario.scn
  "$root/scripts/wine-run.sh" "$bits" "$holder" 'C:\CvCalvaro\KVI' "$hold_seconds" \
    >"$out/holder.txt" 2>&1 &
  pids+=($!)
else
  unset KVI_SIM_SCENARIO
  # Today's file from earlier, a page all but 150 bytes: the install line still fits, the next
  # write is cut short by the full disk, and the option has to take its part-write back.
  today=$(date +%F)
  {
    printf 'time,probe,read,block,control,event,note\r\n'
    for _ in $(seq 1 102); do printf '%sT00:00:00+00:00,,,,block,,\r\n' "$today"; done
  } >"$data/KVI-record-$today.csv"
  dd if=/dev/zero of="$data/filler" bs=4096 >/dev/null 2>&1
  avail=$(df --output=avail -B1 "$data" | tail -1 | tr -d ' ')
  [ "$avail" = 0 ] || { echo "record-held: the file system is not full ($avail bytes free)" >&2; exit 1; }
  # Space again a while after control went to the probe (the accepted refresh after the
  # write of thermometer 3 to 0x6038/7).
  (
    for _ in $(seq 1 1800); do
      grep -q '0x6038/7, len 1, data 03) = 0' "$out/trace.txt" 2>/dev/null && break
      sleep 0.1
    done
    sleep "$((hold_seconds / 3))"
    rm -f "$data/filler"
    echo "record-held: space freed at $(date +%T)" >"$out/freed.txt"
  ) &
  pids+=($!)
fi

# Through a file: a wineserver started here would hold a pipe open until it exits.
"$@" --script "$script" --memo-out "$out/memo.txt" >"$out/stdout.txt" 2>&1
rc=$?
sed 's/\r$//' "$out/stdout.txt"
[ $rc = 77 ] && exit 77
wait "${pids[@]}" 2>/dev/null
cat "$out/holder.txt" "$out/freed.txt" 2>/dev/null

fail=0
problem() {
  echo "record-held: $*" >&2
  fail=1
}
[ $rc = 0 ] || problem "exit status $rc, expected 0"
grep -q '^script passed' "$out/stdout.txt" || problem "the script did not pass"
if [ "$mode" = spreadsheet ]; then
  grep -q '^file_holder: released' "$out/holder.txt" || problem "the holder did not hold and let go"
fi

sed -i 's/\r$//' "$out/memo.txt" 2>/dev/null
failed=$(grep -c '^ERROR! Unable to write record file C:/CvCalvaro/KVI/KVI-record-' "$out/memo.txt")
again=$(grep -cE '^Record file C:/CvCalvaro/KVI/KVI-record-[0-9-]+\.csv written again; [0-9]+ lines? written late\.$' "$out/memo.txt")
[ "$failed" = 1 ] || problem "$failed memo lines say the record could not be written, expected 1"
[ "$again" = 1 ] || problem "$again memo lines say the record is written again, expected 1"
grep -n 'failed: ' "$out/memo.txt" >&2 && problem "a handler failed"

files=("$data"/KVI-record-*.csv)
[ ${#files[@]} = 1 ] && [ -f "${files[0]}" ] || problem "expected one record file, found: ${files[*]}"
record=${files[0]}
cp "$record" "$out/record.csv" 2>/dev/null
sed -i 's/\r$//' "$out/record.csv"
probe_reads=$(grep -c 'CV_ReadSDO(board 1, node 2, sdo 1, 0x6010/4)' "$out/trace.txt")
# Header once at the top, times in order, the probe lines as many as the probe reads, and the
# events of the run.
read -r headers ordered probe_lines events < <(awk -F, '
  NR == 1 && $0 == "time,probe,read,block,control,event,note" { headers++; next }
  /^time,/ { headers++; next }
  {
    if (last != "" && $1 < last) unordered++
    last = $1
    if ($2 != "" && $6 !~ /^validation (passed|failed)$/) probe++
    if ($6 != "" && $6 != "validation") ev = ev (ev == "" ? "" : ";") $6
  }
  END { printf "%d %s %d %s\n", headers, (unordered ? "no" : "yes"), probe, (ev == "" ? "-" : ev) }
' "$out/record.csv")
[ "$headers" = 1 ] || problem "$headers header lines, expected one at the top"
[ "$ordered" = yes ] || problem "the lines are not in time order"
[ "$probe_lines" = "$probe_reads" ] ||
  problem "$probe_lines probe lines in the record, $probe_reads probe reads in the CAN trace"
[ "$probe_reads" -gt 20 ] || problem "only $probe_reads probe reads: the run was too short"
expected_events="install;validation passed;setup ok;uninstall"
[ "$mode" = spreadsheet ] && expected_events="install;validation passed;setup ok;fall-back;return;uninstall"
[ "$events" = "$expected_events" ] || problem "events $events, expected $expected_events"

if [ "$mode" = full-disk ]; then
  # The validation found no room for its diagnostic file and ran without it, saying nothing.
  [ -f "$data/diagnostic.txt" ] && [ ! -s "$data/diagnostic.txt" ] ||
    problem "diagnostic.txt is not the empty file a failed head leaves"
fi

[ $fail = 0 ] && echo "record-held: $mode: $probe_reads probe reads, every line in the record, in order"
exit $fail
