#!/usr/bin/env bash
# Benchmarks, not tests: builds what they need, runs each of them KVI_BENCH_RUNS times (5 at
# least) and writes docs/performance.md from what this run measured. The method texts live in
# scripts/bench/performance.md.in; every figure comes from this run.
#   make bench            (or scripts/bench.sh; KVI_BENCH_RUNS=N for more runs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${KVI_BENCH_RUNS:-5}
[ "$runs" -ge 5 ] || { echo "bench: KVI_BENCH_RUNS must be 5 or more" >&2; exit 2; }
out=$root/build/bench-out
rm -rf "$out"
mkdir -p "$out"
values=$out/values.txt # "name value" per run and figure
: >"$values"
log() { printf '== %s\n' "$*" >&2; }
die() { echo "bench: FAILED: $*" >&2; exit 1; }
winpath() { echo "Z:${1//\//\\}"; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')

# ---- Builds ----------------------------------------------------------------------------------
log "Build: bench preset (-O2, no sanitisers), win64 and win32"
cmake --preset bench >/dev/null
cmake --build build/bench -j 2 --target benchmarks >/dev/null
# What the Wine sessions run (64-bit), and the 32-bit DLL for its size.
for b in win64 win32; do
  [ -f build/$b/build.ninja ] || cmake --preset $b >/dev/null
done
cmake --build build/win64 -j 2 --target KVInsert cancomm calvaro sleeper_latency trend_paint \
  metrics_write >/dev/null
cmake --build build/win32 -j 2 --target KVInsert >/dev/null
bin=$root/build/win64/bin
for f in KVInsert.dll cancomm.dll calvaro.exe; do [ -f "$bin/$f" ] || die "$bin/$f is missing"; done

# ---- Native benchmarks: table download, whole setup, parser against inih ------------------------
for r in $(seq "$runs"); do
  log "Native benchmarks, run $r of $runs"
  ./build/bench/bin/benchmarks >"$out/native-$r.txt" 2>&1 || die "benchmarks failed: $out/native-$r.txt"
  awk '$1 == "BENCH" { print $2, $3 }' "$out/native-$r.txt" >>"$values"
done

# ---- Under Wine, 64-bit: responsiveness, CPU time, setup time, memory ---------------------------
export WINEPREFIX=${KVI_WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=-all
./scripts/wine-prefix.sh
data=$WINEPREFIX/drive_c/CvCalvaro/KVI
cp examples/KVI.ini examples/1234.cfg "$data/"

# shellcheck source=scripts/wineserver-ticks.sh
. "$root/scripts/wineserver-ticks.sh"
hz=$(getconf CLK_TCK)

# Runs the host emulator on a script under Xvfb; stdout to $1. While it runs, every "mark:"
# line gets the wineserver's CPU ticks at that moment appended ("server-ticks=N").
run_host() {
  local stdout=$1
  shift
  : >"$stdout"
  # A Wine session begun under another display (or none) leaves the host no desktop: let the
  # last one end first.
  timeout 20 wineserver -w 2>/dev/null || true
  KVI_FORCE_XVFB=1 ./scripts/with-xvfb.sh ./scripts/wine-run.sh 64 "$bin/calvaro.exe" --quiet "$@" \
    >"$stdout.raw" 2>"$stdout.err" &
  local pid=$! seen=0 n
  while kill -0 $pid 2>/dev/null; do
    n=$(grep -c '^mark:' "$stdout.raw" 2>/dev/null || true)
    if [ "${n:-0}" -gt $seen ]; then
      local t
      t=$(wineserver_ticks)
      grep '^mark:' "$stdout.raw" | sed -n "$((seen + 1)),${n}p" | tr -d '\r' |
        sed "s/\$/ server-ticks=$t/" >>"$stdout"
      seen=$n
    fi
    sleep 0.05
  done
  wait $pid || die "the host emulator failed ($*): $(tail -3 "$stdout.err")"
}

# "name=value" of a mark line.
mark() { awk -v m="$2" -v k="$3" '$2 == m { for (i = 3; i <= NF; ++i) { split($i, a, "="); if (a[1] == k) print a[2] } }' "$1"; }

timeout 20 wineserver -w 2>/dev/null || true
log "Registration of the 64-bit option"
./scripts/wine-run.sh 64 'C:\windows\system32\regsvr32.exe' /s "$(winpath "$bin/KVInsert.dll")" ||
  die "regsvr32 refused $bin/KVInsert.dll"

for r in $(seq "$runs"); do
  log "Wine: message waits inside Sleeper alone, run $r of $runs"
  timeout 20 wineserver -w 2>/dev/null || true
  ./scripts/wine-run.sh 64 "$bin/sleeper_latency.exe" >"$out/sleeper-$r.txt" 2>&1 ||
    die "sleeper_latency failed: $out/sleeper-$r.txt"
  tr -d '\r' <"$out/sleeper-$r.txt" | awk '$1 == "BENCH" { print $2, $3 }' >>"$values"

  log "Wine: the trend strip per monitoring tick, run $r of $runs"
  timeout 20 wineserver -w 2>/dev/null || true
  KVI_FORCE_XVFB=1 ./scripts/with-xvfb.sh ./scripts/wine-run.sh 64 "$bin/trend_paint.exe" \
    >"$out/trend-$r.txt" 2>&1 || die "trend_paint failed: $out/trend-$r.txt"
  tr -d '\r' <"$out/trend-$r.txt" | awk '$1 == "BENCH" { print $2, $3 }' >>"$values"

  log "Wine: one write of the metrics file, run $r of $runs"
  timeout 20 wineserver -w 2>/dev/null || true
  mkdir -p "$out/metrics-$r"
  # A server that outlives the program, so that its CPU time is read before and after: what
  # the program's start costs it is counted against the writes too.
  WINEPREFIX=$WINEPREFIX wineserver -p 60
  t0=$(wineserver_ticks)
  ./scripts/wine-run.sh 64 "$bin/metrics_write.exe" "$(winpath "$out/metrics-$r")" \
    >"$out/metrics-$r.txt" 2>&1 || die "metrics_write failed: $out/metrics-$r.txt"
  t1=$(wineserver_ticks)
  wineserver -k 2>/dev/null || true
  tr -d '\r' <"$out/metrics-$r.txt" | awk -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" '
    $1 == "BENCH" { print $2, $3; if ($2 == "metrics.wine.write.cpu.us") cpu = $3 }
    $1 == "WRITES" { n = $2 }
    END {
      server = (t1 - t0) * 1e6 / hz / n
      print "metrics.wine.write.server.us", server
      # One write a second: the option and the wineserver together, as a share of one core.
      print "metrics.wine.percent_of_core", 100 * (cpu + server) / 1e6
    }' >>"$values"

  log "Wine: responsiveness during a setup in simulation, run $r of $runs"
  rm -f "$data/diagnostic.txt"
  probe=$out/latency-$r.txt
  run_host "$out/latency-$r.out" --script "$(winpath "$root/scripts/bench/setup-latency.txt")" \
    --latency-probe "$(winpath "$probe")"
  a=$(mark "$out/latency-$r.out" continue wall-ms)
  b=$(mark "$out/latency-$r.out" active wall-ms)
  echo "sim.setup.ms $(awk -v a="$a" -v b="$b" 'BEGIN { print b - a }')" >>"$values"
  # Every message posted between Continue and "Temperature control active.": its wait.
  awk -v a="$a" -v b="$b" '$1 >= a && $1 <= b { if ($2 < 0) lost++; else print $2 - $1 }
      END { print "lost", lost + 0 > "/dev/stderr" }' "$probe" 2>"$out/latency-$r.lost" |
    sort -g >"$out/latency-$r.delays"
  awk '{ d[NR] = $1 } END {
         p99 = int(NR * 0.99 + 0.999999); if (p99 < 1) p99 = 1
         p50 = int(NR * 0.50 + 0.999999); if (p50 < 1) p50 = 1
         print "latency.count", NR; print "latency.max.ms", d[NR]
         print "latency.p99.ms", d[p99]; print "latency.p50.ms", d[p50]
         n = 0; for (i = 1; i <= NR; ++i) if (d[i] > 15) ++n; print "latency.over15.count", n }' \
    "$out/latency-$r.delays" >>"$values"
  echo "latency.lost $(awk '{ print $2 }' "$out/latency-$r.lost")" >>"$values"

  log "Wine: setup time in simulation without the probe, run $r of $runs"
  rm -f "$data/diagnostic.txt"
  run_host "$out/setup-$r.out" --script "$(winpath "$root/scripts/bench/setup-latency.txt")"
  a=$(mark "$out/setup-$r.out" continue wall-ms)
  b=$(mark "$out/setup-$r.out" active wall-ms)
  echo "sim.setup.noprobe.ms $(awk -v a="$a" -v b="$b" 'BEGIN { print b - a }')" >>"$values"

  log "Wine: CPU time and memory, setup and a minute of monitoring on the stand-in, run $r of $runs"
  rm -f "$data/diagnostic.txt"
  run_host "$out/cost-$r.out" --script "$(winpath "$root/scripts/bench/setup-cost.txt")"
  f=$out/cost-$r.out
  awk -v hz="$hz" '
    { for (i = 3; i <= NF; ++i) { split($i, a, "="); v[$2, a[1]] = a[2] } }
    function cpu(m) { return v[m, "user-ms"] + v[m, "kernel-ms"] }
    function share(m0, m1, what,   wall, p) {
      wall = v[m1, "wall-ms"] - v[m0, "wall-ms"]
      p = 100 * (cpu(m1) - cpu(m0)) / wall
      print what ".host.percent", p
      if (what == "cpu.baseline") base = p
      else print what ".over_baseline.percent", p - base
      print what ".wineserver.percent", 100 * (v[m1, "server-ticks"] - v[m0, "server-ticks"]) * 1000 / hz / wall
      print what ".wall.ms", wall
    }
    END {
      share("idle", "idled", "cpu.baseline")
      share("continue", "active", "cpu.setup")
      share("active", "monitored", "cpu.monitor")
      print "hw.setup.ms", v["active", "wall-ms"] - v["continue", "wall-ms"]
      print "mem.install.private.kb", v["installed", "private-kb"] - v["start", "private-kb"]
      print "mem.install.ws.kb", v["installed", "working-set-kb"] - v["start", "working-set-kb"]
      print "mem.setup.private.kb", v["active", "private-kb"] - v["start", "private-kb"]
      print "mem.setup.ws.kb", v["active", "working-set-kb"] - v["start", "working-set-kb"]
      print "mem.monitor.private.kb", v["monitored", "private-kb"] - v["start", "private-kb"]
    }' "$f" >>"$values"
  # The resources line after each mark, as differences to the one before Install.
  tr -d '\r' <"$f.raw" | awk '
    $1 == "mark:" { m = $2 }
    $1 == "resources:" { for (i = 2; i <= NF; ++i) { split($i, a, "="); v[m, a[1]] = a[2] } }
    END {
      split("installed active monitored", when, " ")
      for (w = 1; w <= 3; ++w)
        for (k = split("committed heap windows gdiprobe handleprobe", f, " "); k > 0; --k)
          print "res." when[w] "." f[k], v[when[w], f[k]] - v["start", f[k]]
    }' >>"$values"

  log "Wine: the same with the metrics file written every tick, run $r of $runs"
  rm -f "$data/diagnostic.txt"
  mkdir -p "$out/metrics-cost-$r"
  cp "$data/KVI.ini" "$out/KVI.ini.plain"
  printf 'METRICS FILE=%s\r\n' "$(winpath "$out/metrics-cost-$r/kvi.prom")" >>"$data/KVI.ini"
  run_host "$out/cost-metrics-$r.out" --script "$(winpath "$root/scripts/bench/setup-cost.txt")"
  cp "$out/KVI.ini.plain" "$data/KVI.ini"
  [ -s "$out/metrics-cost-$r/kvi.prom" ] || die "the option wrote no metrics file in the cost run"
  # Against the run without the file just before it.
  plain=$(awk -v a="$(mark "$f" continue wall-ms)" -v b="$(mark "$f" active wall-ms)" 'BEGIN { print b - a }')
  awk -v plain="$plain" '
    { for (i = 3; i <= NF; ++i) { split($i, a, "="); v[$2, a[1]] = a[2] } }
    function cpu(m) { return v[m, "user-ms"] + v[m, "kernel-ms"] }
    END {
      setup = v["active", "wall-ms"] - v["continue", "wall-ms"]
      print "metrics.hw.setup.ms", setup
      print "metrics.hw.setup.ratio", setup / plain
      wall = v["monitored", "wall-ms"] - v["active", "wall-ms"]
      print "metrics.cpu.monitor.host.percent", 100 * (cpu("monitored") - cpu("active")) / wall
    }' "$out/cost-metrics-$r.out" >>"$values"
done

# ---- Footprint ---------------------------------------------------------------------------------
for b in win32 win64; do
  dll=build/$b/bin/KVInsert.dll
  triple=$([ $b = win32 ] && echo i686-w64-mingw32 || echo x86_64-w64-mingw32)
  "$triple-strip" -o "$out/KVInsert-$b.dll" "$dll"
  echo "dll.$b.bytes $(stat -c %s "$dll")" >>"$values"
  echo "dll.$b.stripped.bytes $(stat -c %s "$out/KVInsert-$b.dll")" >>"$values"
done

load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- The document --------------------------------------------------------------------------
log "Writing docs/performance.md"
# Median, minimum and maximum of every figure over the runs.
awk '{ v[$1] = v[$1] " " $2 } END { for (k in v) print k v[k] }' "$values" |
  while read -r name rest; do
    printf '%s %s\n' "$name" "$(printf '%s\n' $rest | sort -g | awk '
      { d[NR] = $1 } END { m = NR % 2 ? d[(NR + 1) / 2] : (d[NR / 2] + d[NR / 2 + 1]) / 2
                           printf "%s %s %s %d", m, d[1], d[NR], NR }')"
  done | sort >"$out/summary.txt"

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
machine="$cpu; $(nproc) cores seen by the system; $(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo) memory; Linux $(uname -r); $(/usr/lib/wine/wine64 --version); $(gcc --version | head -1); load average (1, 5, 15 min) $load_before at the start, $load_after at the end"
KVI_BENCH_MACHINE=$machine KVI_BENCH_STARTED=$started KVI_BENCH_RUNS=$runs \
  awk -f scripts/bench/render.awk "$out/summary.txt" scripts/bench/performance.md.in >docs/performance.md
log "docs/performance.md written; raw figures in $out"
