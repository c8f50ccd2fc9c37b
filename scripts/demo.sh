#!/usr/bin/env bash
# The main job: the option in the host emulator, as a Calvaro host, against the controller
# stand-in. With a usable display the windows are the person's; without one (or with CI=true,
# or no terminal) a scripted operator runs the session under Xvfb and the results are printed.
# Usage: demo.sh [--simulate]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

simulate=0
for a in "$@"; do
  case $a in
    --simulate) simulate=1 ;;
    -h | --help) echo "usage: $0 [--simulate]"; exit 0 ;;
    *) echo "demo: unknown argument '$a' (usage: $0 [--simulate])" >&2; exit 2 ;;
  esac
done

die() { echo "demo: FAILED: $*" >&2; exit 1; }
# Each stage ends with one line of its time, printed when the next one begins or at exit.
stage=
stage_start=$SECONDS
stage_done() {
  [ -n "$stage" ] && printf -- '-- %s: %d s\n' "$stage" $((SECONDS - stage_start))
  stage=
}
step() { stage_done; stage=$*; stage_start=$SECONDS; printf '\n== %s\n' "$*"; }
trap stage_done EXIT
winpath() { echo "Z:${1//\//\\}"; }

out=$here/build/demo
export WINEPREFIX=${KVI_WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=-all

# Everything after this point runs under the private Xvfb when it is scripted.
if [ "${KVI_DEMO_STAGE:-}" != scripted ]; then
  step "Tools"
  ./scripts/setup.sh || die "packages are missing (run 'make demo' or scripts/setup.sh as root)"
  ./scripts/check-tools.sh || die "a tool is missing or does not work (named above)"
  [ -x /usr/lib/wine/wine64 ] || die "Wine is missing (/usr/lib/wine/wine64; run scripts/setup.sh as root)"
  # The real host is 32-bit, but 32-bit Wine cannot run where the kernel runs no 32-bit programs.
  bits=64
  if ./scripts/wine-run.sh 32 --version >/dev/null 2>&1; then bits=32; fi
  echo "Wine: $(/usr/lib/wine/wine64 --version); using the ${bits}-bit build"
  if [ $bits = 64 ]; then echo "(this machine runs no 32-bit programs, so no 32-bit Wine)"; fi

  step "Build"
  # Only what the demo runs: the option, the controller stand-in, the host emulator, kvicheck.
  make --no-print-directory demo-build-win$bits >/dev/null ||
    die "the win$bits build failed (make demo-build-win$bits)"
  bin=$here/build/win$bits/bin
  for f in KVInsert.dll cancomm.dll calvaro.exe kvicheck.exe; do
    [ -f "$bin/$f" ] || die "$bin/$f is not built (make build-win$bits)"
  done
  echo "build/win$bits/bin: KVInsert.dll, cancomm.dll (the controller stand-in), calvaro.exe, kvicheck.exe"

  step "Wine prefix"
  ./scripts/wine-prefix.sh || die "the Wine prefix $WINEPREFIX could not be made"
  [ -d "$WINEPREFIX/drive_c/windows" ] || die "the Wine prefix $WINEPREFIX has no C:\\windows"
  echo "$WINEPREFIX"

  step "Registration"
  regsvr32='C:\windows\system32\regsvr32.exe'
  [ $bits = 32 ] && regsvr32='C:\windows\syswow64\regsvr32.exe'
  ./scripts/wine-run.sh $bits "$regsvr32" /s "$(winpath "$bin/KVInsert.dll")" ||
    die "registration refused: regsvr32 $(winpath "$bin/KVInsert.dll") answered $?"
  ./scripts/wine-run.sh 64 reg query 'HKCR\KVInsert.Option\Clsid' >/dev/null 2>&1 ||
    die "registration refused: HKCR\\KVInsert.Option is not in the registry after regsvr32"
  echo "KVInsert.Option registered: $(winpath "$bin/KVInsert.dll")"

  step "Calvaro data directory"
  data=$WINEPREFIX/drive_c/CvCalvaro/KVI
  mkdir -p "$data" || die "cannot make $data"
  cp examples/KVI.ini examples/1234.cfg "$data/" || die "cannot copy the examples into $data"
  # The metrics file for a facility's Prometheus, where the demo leaves its files.
  printf 'METRICS FILE=%s\r\n' "$(winpath "$out/kvi.prom")" >>"$data/KVI.ini" ||
    die "cannot set METRICS FILE in $data/KVI.ini"
  rm -f "$data/diagnostic.txt"
  echo "C:\\CvCalvaro\\KVI: KVI.ini (settings, METRICS FILE=$(winpath "$out/kvi.prom")),"
  echo "  1234.cfg (probe 1234: calibration table, PID banks)"

  mkdir -p "$out"
  rm -f "$out"/*
  export KVI_SIM_TRACE=$out/can-trace.txt
  if [ $simulate = 0 ]; then
    export KVI_SIM_SCENARIO=$here/scripts/demo/fallback.scn
  else
    unset KVI_SIM_SCENARIO
  fi
  export KVI_DEMO_BITS=$bits KVI_DEMO_BIN=$bin

  # A Wine session that began without this display (the registration above, or an earlier run
  # under another Xvfb) gives the host no desktop to make windows on: let it end first.
  timeout 20 wineserver -w 2>/dev/null || true

  interactive=0
  if [ -n "${DISPLAY:-}" ] && [ "${CI:-}" != true ] && [ -t 0 ] && [ -t 1 ] &&
     xdpyinfo >/dev/null 2>&1; then
    interactive=1
  fi
  if [ $interactive = 1 ]; then
    step "Host emulator on $DISPLAY (interactive)"
    echo "The host's Help menu has the option's items; the probe window asks for a serial number:"
    echo "type 1234 and press Continue. File, Exit ends the session."
    if [ $simulate = 0 ]; then
      echo "The stand-in ($KVI_SIM_SCENARIO) makes the probe reading fail for a while after the"
      echo "setup: watch the fall-back to the block thermometer and the return."
      ./scripts/wine-run.sh $bits "$bin/calvaro.exe" --log "$(winpath "$out/host-log.txt")"
    else
      echo "Simulation mode: the option talks to no controller."
      ./scripts/wine-run.sh $bits "$bin/calvaro.exe" --simulate --log "$(winpath "$out/host-log.txt")"
    fi
    rc=$?
    echo "calvaro.exe ended with status $rc; host log: $out/host-log.txt, CAN trace: $KVI_SIM_TRACE"
    exit $rc
  fi

  step "Host emulator under Xvfb, scripted operator"
  KVI_DEMO_STAGE=scripted KVI_FORCE_XVFB=1 ./scripts/with-xvfb.sh "$0" "$@"
  exit $?
fi

# ---- scripted session (under Xvfb) ----
bits=$KVI_DEMO_BITS
bin=$KVI_DEMO_BIN
data=$WINEPREFIX/drive_c/CvCalvaro/KVI
if [ $simulate = 0 ]; then
  script=$here/scripts/demo/operator.txt
  echo "Operator: scripts/demo/operator.txt; stand-in scenario: scripts/demo/fallback.scn"
else
  script=$here/scripts/demo/operator-simulate.txt
  echo "Operator: scripts/demo/operator-simulate.txt (simulation mode)"
  echo "NOTE: in simulation mode the option talks to no controller, so no thermometer fault can"
  echo "be injected: the fall-back to the block thermometer and the return are not shown."
fi
stdout=$out/calvaro-stdout.txt
shot=$out/calvaro.png
: >"$stdout"
# stdout through a file: a wineserver started here would hold a pipe open until it exits.
./scripts/wine-run.sh "$bits" "$bin/calvaro.exe" --script "$(winpath "$script")" --quiet \
  --log "$(winpath "$out/host-log.txt")" --memo-out "$(winpath "$out/status-memo.txt")" \
  >"$stdout" 2>&1 &
pid=$!
limit=$((SECONDS + 90))
shot_taken=0
while kill -0 $pid 2>/dev/null; do
  if [ $shot_taken = 0 ] && grep -q '^screenshot-hint:' "$stdout"; then
    import -window root -trim +repage "$shot" 2>/dev/null && shot_taken=1 || shot_taken=2
  fi
  if [ $SECONDS -ge $limit ]; then
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    sed 's/\r$//' "$stdout"
    die "the session did not end within 90 s (host emulator stopped)"
  fi
  sleep 0.2
done
wait $pid
rc=$?
printf '\n== Host emulator output\n'
sed 's/\r$//' "$stdout"
if [ $rc != 0 ]; then
  case $rc in
    1) why="a step of the operator's script failed (its line and reason are above)" ;;
    2) why="the command line or the script was refused" ;;
    3) why="KVInsert.Option is not registered or cannot be created" ;;
    4) why="the host could not start" ;;
    *) why="calvaro.exe ended with status $rc" ;;
  esac
  die "$why"
fi

step "Status memo"
sed 's/\r$//' "$out/status-memo.txt" 2>/dev/null || echo "(no memo written)"
step "Host log"
sed 's/\r$//' "$out/host-log.txt" 2>/dev/null || echo "(no host log written)"
step "Diagnostic file (C:\\CvCalvaro\\KVI\\diagnostic.txt)"
if [ -f "$data/diagnostic.txt" ]; then
  cp "$data/diagnostic.txt" "$out/diagnostic.txt"
  sed 's/\r$//' "$data/diagnostic.txt"
else
  echo "(none: the option writes it during the probe setup with the controller)"
fi

step "CAN traffic (stand-in trace: $out/can-trace.txt)"
trace=$out/can-trace.txt
if [ -s "$trace" ]; then
  ./scripts/demo/can-summary.sh "$trace"
else
  echo "(no CAN traffic: in simulation mode the option does not use the CAN library)"
fi

step "Metrics file (build/demo/kvi.prom), as the option left it at its uninstall"
[ -s "$out/kvi.prom" ] || die "the option wrote no metrics file $out/kvi.prom"
cat "$out/kvi.prom"
# Prometheus' own check of the text format, as the exporters' textfile collectors read it.
promtool check metrics <"$out/kvi.prom" ||
  die "promtool check metrics refuses $out/kvi.prom (package prometheus; run scripts/setup.sh as root)"
echo "promtool check metrics: $out/kvi.prom is clean"

step "Screenshot"
if [ $shot_taken = 1 ] && [ -s "$shot" ]; then
  echo "$shot"
else
  die "no screenshot was taken (import -window root failed or the emulator gave no hint)"
fi
step "Record of this run (build/demo/record.csv) and its picture (record.svg, record.png)"
# The option's record of the run: the lines from its last Install on, and kvicheck's drawing of
# exactly that stretch of time.
record_files=$(ls "$data"/KVI-record-*.csv 2>/dev/null | sort)
[ -n "$record_files" ] || die "the option wrote no record file (KVI-record-*.csv) in $data"
# shellcheck disable=SC2086
awk -F, 'FNR == 1 { if (!head) head = $0; next } $6 == "install" { n = 0 } { run[++n] = $0 }
         END { print head; for (i = 1; i <= n; ++i) print run[i] }' $record_files >"$out/record.csv"
from=$(awk -F, 'NR == 2 { print $1 }' "$out/record.csv")
to=$(tail -1 "$out/record.csv" | cut -d, -f1)
# The data directory as the option sees it, so the picture's title names it so.
./scripts/wine-run.sh "$bits" "$bin/kvicheck.exe" --record 'C:\CvCalvaro\KVI' \
  --plot "$(winpath "$out/record.svg")" --from "$from" --to "$to" | sed 's/\r$//' ||
  die "kvicheck could not draw the record"
[ -s "$out/record.svg" ] || die "kvicheck wrote no picture of the record"
# librsvg draws the text and the dashed lines as the SVG says; ImageMagick's own renderer does not.
rsvg-convert --background-color=white -o "$out/record.png" "$out/record.svg" ||
  die "rsvg-convert could not turn record.svg into record.png (package librsvg2-bin; run scripts/setup.sh as root)"
echo "$(($(wc -l <"$out/record.csv") - 1)) lines: $out/record.csv, $out/record.svg, $out/record.png"
grep -E ',(fall-back|return|switch failed),' "$out/record.csv" || true

step "Morning summary of the run (build/demo/summary.txt)"
# What a scheduled task would mail each morning, over the same stretch (given with --to, so the
# record is looked at as it ends, not measured against now); its exit status is 1 when there is
# anything to look at (here the fall-back; also a gap or a file not as the option wrote it), 0
# when there is nothing to act on.
summary_status=0
./scripts/wine-run.sh "$bits" "$bin/kvicheck.exe" record 'C:\CvCalvaro\KVI' --summary \
  --from "$from" --to "$to" | sed 's/\r$//' | tee "$out/summary.txt" || summary_status=$?
want_status=$([ $simulate = 0 ] && echo 1 || echo 0)
[ "$summary_status" = "$want_status" ] ||
  die "kvicheck record --summary exited with $summary_status, where this run calls for $want_status"

if [ $simulate = 0 ]; then
  echo "demo: done: probe 1234 in temperature control, one fall-back to the block thermometer and the return."
else
  echo "demo: done (simulation mode): probe 1234 in temperature control; no fall-back can be injected."
fi
