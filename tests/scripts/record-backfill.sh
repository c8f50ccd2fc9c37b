#!/usr/bin/env bash
# A record back-filled into Prometheus: the two hours with two fall-backs of the native record
# test (KviRecordTest.TwoHours...), written by kvicheck record --openmetrics, made into blocks by
# promtool tsdb create-blocks-from openmetrics, and served by a Prometheus of its own on a free
# loopback port; the fall-backs are then where the record has them.
# Usage: record-backfill.sh unit_tests kvicheck
set -uo pipefail
unit_tests=$1 kvicheck=$2
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "record-backfill: $*" >&2; exit 1; }

KVI_RECORD_SAMPLE=$tmp "$unit_tests" --gtest_filter='KviRecordTest.TwoHours*' >"$tmp/test.txt" 2>&1 ||
  { cat "$tmp/test.txt"; fail "the record test failed"; }
"$kvicheck" record "$tmp/record.csv" --openmetrics "$tmp/record.om" --label instance=cryostat-a \
  --label job=kvinsert --label family=calvaro || fail "kvicheck record --openmetrics failed"
[ "$(tail -1 "$tmp/record.om")" = "# EOF" ] || fail "the OpenMetrics text does not end with # EOF"
promtool tsdb create-blocks-from openmetrics "$tmp/record.om" "$tmp/data" >"$tmp/blocks.txt" 2>&1 ||
  { cat "$tmp/blocks.txt"; fail "promtool refused the OpenMetrics text"; }

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'global:\n  scrape_interval: 1m\n' >"$tmp/prometheus.yml"
# Kept however old the record is.
prometheus --config.file="$tmp/prometheus.yml" --storage.tsdb.path="$tmp/data" \
  --storage.tsdb.retention.time=100y --web.listen-address="127.0.0.1:$port" >"$tmp/prometheus.log" 2>&1 &
pid=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/-/ready" >/dev/null && break; sleep 0.2; done
curl -sf "http://127.0.0.1:$port/-/ready" >/dev/null || { cat "$tmp/prometheus.log"; fail "Prometheus did not start"; }

# One value of a query at a Unix time, or "none".
at() {
  curl -sf -G "http://127.0.0.1:$port/api/v1/query" --data-urlencode "query=$1" \
    --data-urlencode "time=$2" |
    python3 -c 'import json, sys; r = json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else "none")'
}
# The record's fall-backs and its last line, as Unix times.
mapfile -t falls < <(awk -F, '$6 == "fall-back" { print $1 }' "$tmp/record.csv")
[ ${#falls[@]} = 2 ] || fail "the record has ${#falls[@]} fall-backs, not 2"
end=$(date -d "$(tail -1 "$tmp/record.csv" | cut -d, -f1)" +%s)
sel='{instance="cryostat-a",job="kvinsert",family="calvaro",serial="1234"}'
block="kvi_control_thermometer${sel%\}},thermometer=\"block\"}"
for f in "${falls[@]}"; do
  t=$(date -d "$f" +%s)
  before=$(at "$block" $((t - 10))) after=$(at "$block" $((t + 1)))
  echo "fall-back at $f: block thermometer $before 10 s before, $after a second after"
  [ "$before" = 0 ] && [ "$after" = 1 ] || fail "the back-filled control does not fall back at $f"
done
total=$(at "max(kvi_fallbacks_total$sel)" "$((end - 1))")
echo "kvi_fallbacks_total at the record's end: $total"
[ "$total" = 2 ] || fail "kvi_fallbacks_total at the end is $total, not 2"
failed=$(at "max(kvi_probe_reading_failures_total$sel)" "$((end - 1))")
echo "kvi_probe_reading_failures_total at the record's end: $failed"
[ "$failed" = 73 ] || fail "kvi_probe_reading_failures_total at the end is $failed, not 73"
echo "record-backfill: the record's fall-backs are in Prometheus where the record has them"
