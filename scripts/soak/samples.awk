# The soak's samples from the emulator's output. First file: marks.txt, each "mark:" line with
# the harness's clock (harness-s=) and the wineserver's CPU ticks (server-ticks=) when it was
# seen. Second: the emulator's stdout, where each "resources:" line follows its mark.
# Writes OUT/samples.csv, one row per sample from s0 (the start of monitoring) on; prints the
# summary, "name value value value 1" per figure, for scripts/bench/render.awk.
#   -v hz=CLK_TCK -v warm_s=SECONDS (the first sample from then on is the warm-up's end)
#   -v full_s=SECONDS (the first sample from then on: the trend strip's half hour is full) -v out=DIR
function kv(line, key,   i, n, f, a) {
  n = split(line, f, " ")
  for (i = 3; i <= n; ++i) { split(f[i], a, "="); if (a[1] == key) return a[2] }
  return ""
}
function fig(name, v) { printf "%s %.6f %.6f %.6f 1\n", name, v, v, v }
FNR == NR {
  if ($1 != "mark:") next
  m = $2; seen[m] = 1
  wall[m] = kv($0, "wall-ms"); cpu[m] = kv($0, "user-ms") + kv($0, "kernel-ms")
  hs[m] = kv($0, "harness-s"); st[m] = kv($0, "server-ticks")
  next
}
$1 == "mark:" { last = $2; next }
$1 == "resources:" {
  if (last == "start") k = -1
  else if (last ~ /^s[0-9]+$/) k = substr(last, 2) + 0
  else next
  for (i = 2; i <= NF; ++i) { split($i, a, "="); r[k, a[1]] = a[2] }
  if (k > n) n = k
  have[k] = 1
}
END {
  if (!seen["installing"] || !have[0]) { print "samples: no install or no first sample" > "/dev/stderr"; exit 1 }
  split("committed heap handleprobe gdiprobe windows private handles gdi user workingset", fields, " ")
  csv = out "/samples.csv"
  printf "sample,minute,committed,heap,handleprobe,gdiprobe,windows,private,handles,gdi,user,workingset," \
         "interval_s,host_cpu_ms,host_cpu_percent,wineserver_cpu_percent,sample_wall_ms,sample_cpu_ms\n" > csv
  origin = wall["installing"]
  warm = -1; full = -1
  for (k = 0; k <= n; ++k) {
    if (!have[k]) continue
    m = "s" k; d = m "-done"; p = "s" (k - 1) "-done"
    minute = (wall[m] - origin) / 60000
    if (warm < 0 && minute * 60 >= warm_s) warm = k
    if (full < 0 && minute * 60 >= full_s) full = k
    line = k "," sprintf("%.3f", minute)
    for (f = 1; f <= 10; ++f) line = line "," r[k, fields[f]]
    if (k > 0 && (p in wall)) {
      span = wall[m] - wall[p]; used = cpu[m] - cpu[p]
      srv = (st[m] - st[p]) * 1000 / hz; sspan = (hs[m] - hs[p]) * 1000
      tot_span += span; tot_used += used; tot_srv += srv; tot_sspan += sspan
      share = 100 * used / span
      if (share > max_share) max_share = share
      line = line "," sprintf("%.3f,%.1f,%.3f,%.3f", span / 1000, used, share, sspan > 0 ? 100 * srv / sspan : 0)
    } else {
      line = line ",,,,"
    }
    sw = wall[d] - wall[m] - 1000; sc = cpu[d] - cpu[m]
    sample_wall += sw; sample_cpu += sc; ++sampled
    print line "," sprintf("%.1f,%.1f", sw, sc) > csv
    last_k = k
  }
  close(csv)
  if (warm < 0) warm = last_k
  if (full < 0) full = last_k
  for (f = 1; f <= 10; ++f) {
    name = fields[f]
    lo = hi = r[0, name]; dev = 0; changes = 0; changed = 0; prev = r[0, name]
    for (k = 0; k <= last_k; ++k) {
      if (!have[k]) continue
      v = r[k, name]
      if (v != prev) { ++changes; changed = (wall["s" k] - origin) / 60000; prev = v }
      if (v < lo) lo = v
      if (v > hi) hi = v
      if (r[0, name] > 0 && (v - r[0, name]) / r[0, name] > dev) dev = (v - r[0, name]) / r[0, name]
      if (r[0, name] > 0 && (r[0, name] - v) / r[0, name] > dev) dev = (r[0, name] - v) / r[0, name]
    }
    fig("res." name ".before", r[-1, name])
    fig("res." name ".start", r[0, name])
    fig("res." name ".warm", r[warm, name])
    fig("res." name ".end", r[last_k, name])
    fig("res." name ".growth", r[last_k, name] - r[0, name])
    fig("res." name ".growth_warm", r[last_k, name] - r[warm, name])
    fig("res." name ".full", r[full, name])
    fig("res." name ".growth_full", r[last_k, name] - r[full, name])
    fig("res." name ".changes", changes)
    fig("res." name ".last_change.minute", changed)
    fig("res." name ".min", lo)
    fig("res." name ".max", hi)
    fig("res." name ".maxdev.percent", 100 * dev)
    fig("res." name ".growth.percent", r[0, name] > 0 ? 100 * (r[last_k, name] - r[0, name]) / r[0, name] : 0)
  }
  fig("res.warm.minute", (wall["s" warm] - origin) / 60000)
  fig("res.full.minute", (wall["s" full] - origin) / 60000)
  fig("res.end.minute", (wall["s" last_k] - origin) / 60000)
  fig("res.start.minute", (wall["s0"] - origin) / 60000)
  base_span = wall["idled"] - wall["idle"]
  base = 100 * (cpu["idled"] - cpu["idle"]) / base_span
  fig("cpu.baseline.percent", base)
  fig("cpu.baseline.s", base_span / 1000)
  fig("cpu.baseline.wineserver.percent", 100 * (st["idled"] - st["idle"]) * 1000 / hz / ((hs["idled"] - hs["idle"]) * 1000))
  fig("cpu.monitor.percent", 100 * tot_used / tot_span)
  fig("cpu.monitor.over_baseline.percent", 100 * tot_used / tot_span - base)
  fig("cpu.monitor.max.percent", max_share)
  fig("cpu.monitor.ms", tot_used)
  fig("cpu.monitor.s", tot_span / 1000)
  fig("cpu.monitor.wineserver.percent", tot_sspan > 0 ? 100 * tot_srv / tot_sspan : 0)
  fig("cpu.install_setup.ms", cpu["s0"] - cpu["installing"])
  fig("cpu.install_setup.s", (wall["s0"] - wall["installing"]) / 1000)
  fig("sample.wall.ms", sampled ? sample_wall / sampled : 0)
  fig("sample.cpu.ms", sampled ? sample_cpu / sampled : 0)
}
