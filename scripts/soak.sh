#!/usr/bin/env bash
# A soak, not a test: the 32-bit option (KVInsert.dll) under 32-bit Wine in the host emulator,
# monitoring probe 1234 against the cancomm stand-in for SOAK_MINUTES (default 60), while
#   - the probe thermometer fails for SOAK_FAIL_FOR_S seconds every SOAK_FAIL_EVERY_S (60 and
#     300 in the hour), each time falling back to the block thermometer and returning;
#   - another program holds today's record file open without write sharing for SOAK_HOLD_S
#     (300 in the hour) in the middle of the run (tests/win/FileHolder.cpp).
# The emulator samples its own process every SOAK_SAMPLE_S (60): `dump resources` (handles,
# GDI and USER objects, private and committed memory, heap) between `mark` lines (CPU times).
# SOAK_BASELINE_S (60) of the emulator idle before Install gives its own CPU cost.
# A shorter run scales every period down (with floors, so that a failure still falls back).
# Writes build/soak/: samples.csv, summary.txt, soak.svg, soak.png, reliability-soak.md and the
# run's raw files. Only a run of the hour with the hour's periods whose checks passed writes the
# section "Soak" of docs/reliability.md (from scripts/soak/reliability-soak.md.in) and
# docs/soak.{csv,svg,png}.
#   make soak             (or scripts/soak.sh; SOAK_MINUTES=5 make soak for a short run)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
log() { printf '== %s\n' "$*" >&2; }
die() { echo "soak: FAILED: $*" >&2; exit 1; }

minutes=${SOAK_MINUTES:-60}
[[ $minutes =~ ^[0-9]+$ ]] && ((minutes >= 3)) || die "SOAK_MINUTES must be a whole number, 3 or more"
# The hour's figure scaled to this run, never below the floor.
scaled() { awk -v m="$minutes" -v s="$1" -v f="$2" 'BEGIN { v = int(s * m / 60 + 0.5); print (v < f ? f : v) }'; }
sample_s=${SOAK_SAMPLE_S:-$(scaled 60 15)}
fail_every_s=${SOAK_FAIL_EVERY_S:-$(scaled 300 60)}
fail_for_s=${SOAK_FAIL_FOR_S:-$(scaled 60 20)}
hold_s=${SOAK_HOLD_S:-$(scaled 300 90)}
baseline_s=${SOAK_BASELINE_S:-$(scaled 60 20)}
for v in sample_s fail_every_s fail_for_s hold_s baseline_s; do
  [[ ${!v} =~ ^[0-9]+$ ]] && ((${!v} > 0)) || die "$v must be a whole number of seconds"
done
((sample_s >= 5)) || die "SOAK_SAMPLE_S must be 5 or more (each sample pumps a second first)"
# Five failed readings, a second apart, fall back; five good ones after the failure return.
((fail_for_s >= 10 && fail_every_s >= fail_for_s + 20)) ||
  die "SOAK_FAIL_FOR_S must be 10 or more and SOAK_FAIL_EVERY_S at least 20 more"
full_hour=no
((minutes == 60 && sample_s == 60 && fail_every_s == 300 && fail_for_s == 60 && hold_s == 300 &&
  baseline_s == 60)) && full_hour=yes

out=$root/build/soak
rm -rf "$out"
mkdir -p "$out"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- Build: the 32-bit option, the stand-in, the host emulator and the file holder ------------
log "Build: win32 KVInsert cancomm calvaro file_holder"
[ -f build/win32/build.ninja ] || cmake --preset win32 >/dev/null
cmake --build build/win32 -j 2 --target KVInsert cancomm calvaro file_holder >/dev/null
bin=$root/build/win32/bin
for f in KVInsert.dll cancomm.dll calvaro.exe file_holder.exe; do
  [ -f "$bin/$f" ] || die "$bin/$f is missing"
done
/usr/lib/wine/wine --version >/dev/null 2>&1 || die "this machine runs no 32-bit Wine (scripts/setup.sh)"
# How i386 programs run here: an enabled binfmt_misc entry for the i386 ELF header names an
# emulator; without one the kernel runs them itself.
emulator=
for f in /proc/sys/fs/binfmt_misc/*; do
  [ -f "$f" ] && grep -qx enabled "$f" 2>/dev/null &&
    grep -q '^magic 7f454c4601010100000000000000000002000300' "$f" &&
    emulator=$(awk '$1 == "interpreter" { print $2 }' "$f")
done
if [ -n "$emulator" ]; then
  i386_how="32-bit Wine emulated by $emulator (user-mode emulation, binfmt_misc)"
else
  i386_how="32-bit Wine run natively (the kernel runs i386 programs; no emulator registered)"
fi

# ---- A prefix of its own, so that tests running meanwhile do not meet the soak -------------
export KVI_WINEPREFIX=${SOAK_WINEPREFIX:-$root/build/soak-prefix}
export WINEPREFIX=$KVI_WINEPREFIX WINEDEBUG=-all
./scripts/wine-prefix.sh
# Another session in this prefix would serve the host's ProgID too and disturb the figures.
timeout 60 wineserver -w 2>/dev/null || die "another Wine session still runs in $WINEPREFIX"
data=$WINEPREFIX/drive_c/CvCalvaro/KVI
mkdir -p "$data"
rm -rf "${data:?}"/*
cp examples/KVI.ini examples/1234.cfg "$data/"

# ---- The scenario and the emulator's script -------------------------------------------------
# Failure windows on the stand-in's clock (from its power-up inside Install), each one ending
# with half a minute to spare for the return before the run ends.
windows=0
: >"$out/scenario.scn"
for ((at = fail_every_s; at + fail_for_s + 30 <= minutes * 60; at += fail_every_s)); do
  echo "reading 4 fail at-ms $((at * 1000)) for-ms $((fail_for_s * 1000))" >>"$out/scenario.scn"
  windows=$((windows + 1))
done
((windows > 0)) || die "no failure window fits into $minutes minutes"
samples=$((minutes * 60 / sample_s))
# The held file: from the middle of the run less half the hold, counted from the first sample.
hold_after_s=$(((minutes * 60 - hold_s) / 2))
((hold_after_s > 0)) || die "SOAK_HOLD_S is longer than the run"

{
  echo "# Soak: $minutes min, a sample every $sample_s s, the probe failing $fail_for_s s every $fail_every_s s"
  echo "mark start"
  echo "dump resources"
  echo "mark start-done"
  echo "# The emulator's own cost without the option: its script loop polls every 20 ms."
  echo "mark idle"
  echo "pump $((baseline_s * 1000))"
  echo "mark idled"
  echo "mark installing"
  echo "install"
  echo "expect-value 0"
  echo "mark installed"
  echo 'wait-memo "CAN Network Initialized, Calvaro node = 2" 60000'
  echo "type-serial 1234"
  echo "press-continue"
  echo 'wait-memo "Temperature control active." 120000'
  for ((k = 0; k <= samples; ++k)); do
    ((k > 0)) && echo "pump $((sample_s * 1000 - 1000))"
    # The CPU interval ends at this mark. The second before the sample lets the watcher below
    # read the wineserver's time before the sample's own server calls begin.
    echo "mark s$k"
    echo "pump 1000"
    echo "dump resources"
    echo "mark s$k-done"
    echo "clear-log" # the emulator's own log; every entry is in host-log.txt
  done
  echo "exit"
} >"$out/script.txt"

# ---- The run --------------------------------------------------------------------------------
# shellcheck source=scripts/wineserver-ticks.sh
. "$root/scripts/wineserver-ticks.sh"
now() { echo "$EPOCHREALTIME"; }

export KVI_SIM_SCENARIO=$out/scenario.scn KVI_SIM_TRACE=$out/trace.txt
expected_s=$((baseline_s + minutes * 60 + 60))
log "Run: $minutes min of monitoring after $baseline_s s idle, $windows failure windows, hold $hold_s s from $hold_after_s s, a sample every $sample_s s; $i386_how; until about $(date -d "+$expected_s sec" +%H:%M)"
raw=$out/stdout.raw
: >"$raw"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
KVI_FORCE_XVFB=1 timeout $((expected_s + 900)) ./scripts/with-xvfb.sh \
  ./scripts/wine-run.sh 32 "$bin/calvaro.exe" --register "$bin/KVInsert.dll" --quiet \
  --script "$out/script.txt" --log "$out/host-log.txt" --memo-out "$out/memo.txt" \
  >"$raw" 2>"$out/stderr.txt" &
host=$!
pids+=($host)
# Every mark line as it appears, with the harness's clock and the wineserver's CPU ticks.
: >"$out/marks.txt"
: >"$out/holder-times.txt"
seen=0 holder_started=no s0_at=
while kill -0 $host 2>/dev/null; do
  n=$(grep -c '^mark:' "$raw" 2>/dev/null || true)
  if [ "${n:-0}" -gt $seen ]; then
    t=$(now) ticks=$(wineserver_ticks)
    grep '^mark:' "$raw" | sed -n "$((seen + 1)),${n}p" | tr -d '\r' |
      sed "s/\$/ harness-s=$t server-ticks=$ticks/" >>"$out/marks.txt"
    seen=$n
    [ -z "$s0_at" ] && grep -q '^mark: s0 ' "$out/marks.txt" && s0_at=$t
  fi
  if [ -n "$s0_at" ] && [ $holder_started = no ] &&
    awk -v a="$s0_at" -v b="$(now)" -v d="$hold_after_s" 'BEGIN { exit !(b - a >= d) }'; then
    echo "start $(now)" >>"$out/holder-times.txt"
    ./scripts/wine-run.sh 32 "$bin/file_holder.exe" 'C:\CvCalvaro\KVI' "$hold_s" \
      >"$out/holder.txt" 2>&1 &
    pids+=($!)
    holder_started=yes
  fi
  if [ $holder_started = yes ]; then
    for what in holding released; do
      grep -q "^file_holder: $what" "$out/holder.txt" 2>/dev/null &&
        ! grep -q "^$what " "$out/holder-times.txt" && echo "$what $(now)" >>"$out/holder-times.txt"
    done
  fi
  sleep 0.2
done
rc=0
wait $host || rc=$?
wait "${pids[@]:1}" 2>/dev/null || true
for what in holding released; do
  grep -q "^file_holder: $what" "$out/holder.txt" 2>/dev/null &&
    ! grep -q "^$what " "$out/holder-times.txt" && echo "$what $(now)" >>"$out/holder-times.txt"
done
tr -d '\r' <"$raw" >"$out/stdout.txt"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- Did the run do what it should? ------------------------------------------------------------
problems=()
problem() { problems+=("$*"); echo "soak: $*" >&2; }
[ $rc = 0 ] || problem "the emulator ended with status $rc ($(tail -2 "$out/stderr.txt" | tr '\n' ' '))"
grep -q '^script passed' "$out/stdout.txt" || problem "the script did not pass: $(grep -m1 'fail' "$out/stdout.txt" || true)"
sed -i 's/\r$//' "$out/memo.txt" "$out/host-log.txt" 2>/dev/null || true
grep -q '^file_holder: holding' "$out/holder.txt" 2>/dev/null || problem "the holder never held the record"
grep -q '^file_holder: released' "$out/holder.txt" 2>/dev/null || problem "the holder never let go"
memo_count() { grep -cE "$1" "$out/memo.txt" 2>/dev/null || true; }
held_lines=$(memo_count '^ERROR! Unable to write record file ')
again_lines=$(memo_count '^Record file .* written again; ')
handler_failures=$(memo_count 'failed: ')
[ "$held_lines" = 1 ] || problem "$held_lines memo lines say the record could not be written, expected 1"
[ "$again_lines" = 1 ] || problem "$again_lines memo lines say the record is written again, expected 1"
[ "$handler_failures" = 0 ] || problem "$handler_failures handler failures in the memo"
cat "$data"/KVI-record-*.csv 2>/dev/null | sed 's/\r$//' >"$out/record.csv" || true
fallbacks=$(awk -F, '$6 == "fall-back"' "$out/record.csv" | wc -l)
returns=$(awk -F, '$6 == "return"' "$out/record.csv" | wc -l)
[ "$fallbacks" = $windows ] || problem "$fallbacks fall-backs in the record, expected $windows"
[ "$returns" = $windows ] || problem "$returns returns in the record, expected $windows"
probe_reads=$(grep -c 'CV_ReadSDO(board 1, node 2, sdo 1, 0x6010/4)' "$out/trace.txt" 2>/dev/null || true)
probe_lines=$(awk -F, 'NR > 1 && $1 !~ /^time/ && $2 != "" && $6 !~ /^validation (passed|failed)$/' "$out/record.csv" | wc -l)
[ "$probe_lines" = "$probe_reads" ] ||
  problem "$probe_lines probe lines in the record, $probe_reads probe reads in the CAN trace"
res_lines=$(grep -c '^resources:' "$out/stdout.txt" || true)
[ "$res_lines" = $((samples + 2)) ] || problem "$res_lines resource samples, expected $((samples + 2))"

# ---- Figures ---------------------------------------------------------------------------------
log "Figures"
hz=$(getconf CLK_TCK)
# The trend strip keeps half an hour (src/ui/KviTrend.h): from then on plus a window it is full.
awk -v hz="$hz" -v warm_s=$((fail_every_s + fail_for_s + 60)) -v full_s=$((1800 + fail_every_s)) \
  -v out="$out" \
  -f scripts/soak/samples.awk "$out/marks.txt" "$out/stdout.txt" >"$out/summary.txt" ||
  die "no figures from this run"
# Times of the failure windows and of the hold, in minutes from the install, for the plot.
origin_wall=$(awk '$2 == "installing" { for (i = 3; i <= NF; ++i) if ($i ~ /^harness-s=/) print substr($i, 11) }' "$out/marks.txt")
hold_from=$(awk -v o="$origin_wall" '$1 == "holding" { printf "%.3f", ($2 - o) / 60 }' "$out/holder-times.txt")
hold_to=$(awk -v o="$origin_wall" '$1 == "released" { printf "%.3f", ($2 - o) / 60 }' "$out/holder-times.txt")
fail_spans=$(awk '{ printf "%s%.3f:%.3f", (NR > 1 ? "," : ""), $5 / 60000, ($5 + $7) / 60000 }' "$out/scenario.scn")
base=$(awk '$1 == "cpu.baseline.percent" { print $2 }' "$out/summary.txt")
awk -F, -v fails="$fail_spans" -v hold="${hold_from:-}:${hold_to:-}" -v base="$base" \
  -v title="KVInsert.dll 32-bit in the host emulator, $minutes min of monitoring ($started)" \
  -f scripts/soak/plot.awk "$out/samples.csv" >"$out/soak.svg"
rsvg-convert --background-color=white -o "$out/soak.png" "$out/soak.svg"

{
  for v in minutes sample_s fail_every_s fail_for_s hold_s baseline_s; do
    echo "soak.$v ${!v} ${!v} ${!v} 1"
  done
  echo "soak.samples $samples $samples $samples 1"
  echo "soak.windows $windows $windows $windows 1"
  echo "soak.fallbacks $fallbacks $fallbacks $fallbacks 1"
  echo "soak.returns $returns $returns $returns 1"
  echo "soak.probe_reads $probe_reads $probe_reads $probe_reads 1"
  echo "soak.late_lines $(sed -n 's/.* \([0-9]*\) lines\{0,1\} written late.*/\1/p' "$out/memo.txt" | head -1 | awk '{ v = $1 + 0 } END { print v, v, v, 1 }')"
  awk '$1 == "holding" { a = $2 } $1 == "released" { b = $2 } END { v = (a && b) ? b - a : 0; print "soak.held_s", v, v, v, 1 }' "$out/holder-times.txt"
} >>"$out/summary.txt"

# A table of the samples every five minutes (every sample in samples.csv).
step=$(((300 + sample_s - 1) / sample_s))
table=$(awk -F, -v step="$step" '
  NR == 1 { for (i = 1; i <= NF; ++i) c[$i] = i
            print "| Minute | Committed private | Heap in use | Handles | GDI objects | Windows | Host CPU, interval before | wineserver CPU, interval before |"
            print "|---|---|---|---|---|---|---|---|"; next }
  { row[NR] = $0 }
  END {
    for (r = 2; r <= NR; ++r) {
      if ((r - 2) % step != 0 && r != NR) continue
      split(row[r], v, ",")
      cpu = v[c["host_cpu_percent"]] == "" ? "—" : sprintf("%.2f%%", v[c["host_cpu_percent"]])
      srv = v[c["wineserver_cpu_percent"]] == "" ? "—" : sprintf("%.2f%%", v[c["wineserver_cpu_percent"]])
      printf "| %.1f | %\047d B | %\047d B | %d | %d | %d | %s | %s |\n", v[c["minute"]], v[c["committed"]],
        v[c["heap"]], v[c["handleprobe"]], v[c["gdiprobe"]], v[c["windows"]], cpu, srv
    }
  }' "$out/samples.csv" | sed "s/'/ /g")

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
machine="$cpu; $(nproc) cores seen by the system; Linux $(uname -r); $(/usr/lib/wine/wine --version); $i386_how; load average (1, 5, 15 min) $load_before at the start, $load_after at the end"
KVI_SOAK_STARTED=$started KVI_SOAK_MACHINE=$machine KVI_SOAK_TABLE=$table \
  awk -f scripts/bench/render.awk "$out/summary.txt" scripts/soak/reliability-soak.md.in \
  >"$out/reliability-soak.md" || die "the section could not be written (see above)"

if ((${#problems[@]})); then
  echo "soak: the run did not go as planned; figures left in $out, docs/reliability.md untouched" >&2
  exit 1
fi
if [ $full_hour = yes ]; then
  # The section from its heading to the next one of its level, or before "Left open".
  awk -v sect="$out/reliability-soak.md" '
    function put() { while ((getline l < sect) > 0) print l; close(sect); print ""; done = 1 }
    /^## / && skipping { skipping = 0 }
    /^## [0-9. ]*Soak/ { put(); skipping = 1; next }
    /^## Left open/ && !done { put() }
    !skipping { print }
  ' docs/reliability.md >"$out/reliability.md"
  mv "$out/reliability.md" docs/reliability.md
  cp "$out/samples.csv" docs/soak.csv
  cp "$out/soak.svg" docs/soak.svg
  cp "$out/soak.png" docs/soak.png
  log "docs/reliability.md (section Soak), docs/soak.csv, docs/soak.svg and docs/soak.png written"
else
  log "a shorter run: docs/reliability.md untouched; the section it would write is $out/reliability-soak.md"
fi
log "figures in $out: samples.csv, summary.txt, soak.svg, soak.png"
