#!/usr/bin/env bash
# A short summary of a stand-in trace (KVI_SIM_TRACE): first and last calls, counts per object.
# Usage: can-summary.sh TRACE
set -uo pipefail
echo "$(wc -l <"$1") library calls; first and last:"
head -3 "$1" | sed 's/^/  /'
echo "  ..."
tail -3 "$1" | sed 's/^/  /'
echo "Library calls and SDO transfers per object (subindices counted together, but the"
echo "thermometer readings, 0x6010/1 block and 0x6010/4 probe, apart):"
awk '
  /^CV_(Read|Write)SDO/ {
    kind = ($0 ~ /^CV_ReadSDO/) ? "reads " : "writes";
    match($0, /0x[0-9A-F]+\/[0-9]+/); obj = substr($0, RSTART, RLENGTH);
    # The thermometer readings (0x6010) by subindex.
    split(obj, p, "/"); k = kind " of " (p[1] == "0x6010" ? obj : p[1]); n[k]++; subs[k, p[2]] = 1;
    match($0, /\) = -?[0-9]+/); if (substr($0, RSTART + 4, RLENGTH - 4) != 0) bad[k]++;
    next;
  }
  { match($0, /^[A-Za-z_]+/); n[substr($0, RSTART, RLENGTH)]++ }
  END {
    for (k in n) {
      ns = 0; for (ks in subs) { split(ks, q, SUBSEP); if (q[1] == k) ns++ }
      printf "  %-18s %5d%s%s\n", k, n[k], (ns > 1) ? sprintf("  (%d subindices)", ns) : "",
             (k in bad) ? sprintf("  [%d failed]", bad[k]) : "";
    }
  }' "$1" | sort
