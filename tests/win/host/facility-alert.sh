#!/usr/bin/env bash
# A facility's monitoring end to end, with the real components: the option in the host emulator
# against the stand-in's fall-back scenario (the demo's operator), writing its metrics file into
# the folder that a node exporter's textfile collector reads; Prometheus scraping that exporter
# every second with the shipped alert rules; Alertmanager posting to a small local webhook
# receiver. Passes when the receiver gets the fall-back alert with the probe's serial number,
# and then its resolution after the return. Then the session's record is back-filled (kvicheck
# record --openmetrics, promtool tsdb create-blocks-from openmetrics) into a Prometheus of its
# own, which has the fall-back where the record has it.
#
# Everything runs on free loopback ports with data folders under OUTDIR: services that the
# packages may have started are neither used nor disturbed. This test's copy of the rules waits
# 2 s instead of a minute (`for: 1m`, the fall-back of the scenario lasts about ten seconds),
# and Prometheus evaluates every second; the rules are otherwise the shipped ones.
# Usage: facility-alert.sh OUTDIR kvicheck.exe -- wine-run.sh BITS calvaro.exe [options]
#        (run it with a display)
set -uo pipefail
out=$1 kvicheck=$2
shift 3
root=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$out"
rm -rf "${out:?}"/*

for t in prometheus prometheus-alertmanager prometheus-node-exporter promtool python3 curl; do
  if ! command -v $t >/dev/null; then
    [ "${CI:-}" = true ] && { echo "FAILED: $t is missing (scripts/setup.sh)" >&2; exit 1; }
    echo "SKIPPED: $t is missing (scripts/setup.sh installs it)" >&2
    exit 77
  fi
done

pids=()
data=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  if [ -n "$data" ]; then
    rm -rf "$data" && mkdir -p "$data" && cp -a "$out/data-before/." "$data/"
  fi
}
trap cleanup EXIT

# Free ports, each taken by the kernel for a moment and given back.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
node_port=$(free_port) prom_port=$(free_port) am_port=$(free_port)
textfile=$out/textfile
mkdir -p "$textfile" "$out/prometheus-data" "$out/alertmanager-data"

python3 "$root/tests/win/host/webhook-receiver.py" "$out/webhook.jsonl" "$out/webhook.port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$out/webhook.port" ] && break; sleep 0.1; done
hook_port=$(cat "$out/webhook.port")

prometheus-node-exporter --web.listen-address="127.0.0.1:$node_port" \
  --collector.disable-defaults --collector.textfile \
  --collector.textfile.directory="$textfile" >"$out/node-exporter.log" 2>&1 &
pids+=($!)

cat >"$out/alertmanager.yml" <<AM
route:
  receiver: test-webhook
  group_by: [alertname, instance, serial]
  group_wait: 1s
  group_interval: 1s
  repeat_interval: 1h
receivers:
  - name: test-webhook
    webhook_configs:
      - url: "http://127.0.0.1:$hook_port/alerts"
        send_resolved: true
AM
prometheus-alertmanager --config.file="$out/alertmanager.yml" \
  --storage.path="$out/alertmanager-data" --web.listen-address="127.0.0.1:$am_port" \
  --cluster.listen-address= >"$out/alertmanager.log" 2>&1 &
pids+=($!)

sed 's/^\( *for:\) 1m$/\1 2s/' "$root/monitoring/kvi-alerts.yml" >"$out/kvi-alerts.yml"
grep -q 'for: 2s' "$out/kvi-alerts.yml" || { echo "facility-alert: no for: 1m in the rules" >&2; exit 1; }
cat >"$out/prometheus.yml" <<PROM
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - kvi-alerts.yml
alerting:
  alertmanagers:
    - static_configs:
        - targets: ["127.0.0.1:$am_port"]
scrape_configs:
  - job_name: kvinsert
    params:
      collect[]: [textfile]
    static_configs:
      - targets: ["127.0.0.1:$node_port"]
        labels:
          instance: cryostat-test
PROM
promtool check config "$out/prometheus.yml" >"$out/check-config.txt" 2>&1 ||
  { cat "$out/check-config.txt"; exit 1; }
prometheus --config.file="$out/prometheus.yml" --storage.tsdb.path="$out/prometheus-data" \
  --web.listen-address="127.0.0.1:$prom_port" >"$out/prometheus.log" 2>&1 &
pids+=($!)

ready() { curl -sf "http://127.0.0.1:$1$2" >/dev/null; }
for _ in $(seq 150); do
  ready "$prom_port" /-/ready && ready "$am_port" /-/ready && ready "$node_port" /metrics && break
  sleep 0.2
done
for p in "$prom_port:/-/ready:Prometheus" "$am_port:/-/ready:Alertmanager" "$node_port:/metrics:the node exporter"; do
  IFS=: read -r port path name <<<"$p"
  ready "$port" "$path" || { echo "facility-alert: $name did not start (see $out)" >&2; exit 1; }
done

# The probe and the settings in the Calvaro data directory for this run only, as strip-shot.sh,
# with the metrics file in the exporter's folder (Wine's drive Z: is the root).
"$root/scripts/wine-prefix.sh" || exit 1
data=${KVI_WINEPREFIX:-$root/build/wineprefix}/drive_c/CvCalvaro/KVI
mkdir -p "$data" "$out/data-before" && cp -a "$data/." "$out/data-before/" || exit 1
rm -rf "${data:?}"/* && cp "$root/examples/1234.cfg" "$data/" || exit 1
{
  cat "$root/examples/KVI.ini"
  printf 'METRICS FILE=Z:%s\\kvi.prom\r\n' "$(printf '%s' "$textfile" | tr / '\\')"
} >"$data/KVI.ini"
export KVI_SIM_SCENARIO=$root/scripts/demo/fallback.scn
unset KVI_SIM_TRACE

# Through a file: a wineserver started here would hold a pipe open until it exits.
started=$SECONDS
"$@" --script "$root/scripts/demo/operator.txt" --quiet --memo-out "$out/memo.txt" \
  >"$out/stdout.txt" 2>&1
rc=$?
sed 's/\r$//' "$out/stdout.txt"
[ $rc = 77 ] && exit 77
[ $rc = 0 ] || { echo "facility-alert: calvaro.exe ended with status $rc" >&2; exit 1; }
echo "facility-alert: the host's session took $((SECONDS - started)) s"

# The receiver's notifications of the fall-back alert, in order: "firing SERIAL" or
# "resolved SERIAL".
notices() {
  python3 - "$out/webhook.jsonl" <<'PY'
import json, sys
try:
    lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
except FileNotFoundError:
    lines = []
for line in lines:
    for a in json.loads(line)["alerts"]:
        if a["labels"].get("alertname") == "KviProbeFellBack":
            print(a["status"], a["labels"].get("serial", ""), a["annotations"].get("summary", ""))
PY
}
for _ in $(seq 60); do
  notices | grep -q '^resolved ' && break
  sleep 0.5
done
notices | sed 's/^/webhook: /'
echo "facility-alert: $((SECONDS - started)) s from the host's start"

fail=0
problem() { echo "facility-alert: $*" >&2; fail=1; }
first=$(notices | head -1)
case $first in
  "firing 1234 Probe 1234 on cryostat-test: control fell back to the block thermometer") ;;
  *) problem "the first notification is not the fall-back of probe 1234 firing: '$first'" ;;
esac
notices | grep -q '^resolved 1234 ' || problem "no resolved notification of the fall-back"
[ "$(notices | grep -n '^resolved 1234 ' | head -1 | cut -d: -f1)" -gt 1 ] 2>/dev/null ||
  problem "the resolution did not come after the alert"
grep -q 'User-thermometer OK, swtiching control back' "$out/memo.txt" ||
  problem "the host's session shows no return to the probe"
# The integration guide's dashboard queries are valid PromQL for this Prometheus.
while IFS= read -r -d '' q; do
  answer=$(curl -sf -G "http://127.0.0.1:$prom_port/api/v1/query" --data-urlencode "query=$q")
  case $answer in
    *'"status":"success"'*) echo "guide query ok: $q" ;;
    *) problem "the guide's query '$q' answered: ${answer:-nothing}" ;;
  esac
done < <(awk '/^```promql$/ { inside = 1; q = ""; next }
              /^```/ { if (inside) printf "%s%c", q, 0; inside = 0; next }
              inside { q = q (q == "" ? "" : " ") $0 }' "$root/docs/integration.md")
# The session's record back-filled into a Prometheus of its own.
"$1" "$2" "$kvicheck" record 'C:\CvCalvaro\KVI' --openmetrics "Z:${out//\//\\}\\record.om" \
  --label instance=cryostat-test --label job=kvinsert --label family=calvaro | sed 's/\r$//' ||
  problem "kvicheck record --openmetrics failed"
if promtool tsdb create-blocks-from openmetrics "$out/record.om" "$out/backfill-data" \
  >"$out/backfill.txt" 2>&1; then
  backfill_port=$(free_port)
  prometheus --config.file="$out/prometheus.yml" --storage.tsdb.path="$out/backfill-data" \
    --storage.tsdb.retention.time=100y --web.listen-address="127.0.0.1:$backfill_port" \
    >"$out/backfill-prometheus.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do ready "$backfill_port" /-/ready && break; sleep 0.2; done
  at() {
    curl -sf -G "http://127.0.0.1:$backfill_port/api/v1/query" --data-urlencode "query=$1" \
      --data-urlencode "time=$2" |
      python3 -c 'import json, sys; r = json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else "none")'
  }
  fell=$(awk -F, '$6 == "fall-back" { print $1; exit }' "$data"/KVI-record-*.csv)
  if [ -z "$fell" ]; then
    problem "the session's record has no fall-back"
  else
    t=$(date -d "$fell" +%s)
    sel='{instance="cryostat-test",serial="1234",thermometer="block"}'
    before=$(at "kvi_control_thermometer$sel" $((t - 2))) after=$(at "kvi_control_thermometer$sel" $((t + 1)))
    total=$(at 'max(kvi_fallbacks_total{instance="cryostat-test"})' $((t + 30)))
    echo "back-fill: block thermometer $before before the record's fall-back at $fell, $after after; $total fall-back"
    [ "$before" = 0 ] && [ "$after" = 1 ] && [ "$total" = 1 ] ||
      problem "the back-filled record does not show the fall-back at $fell"
  fi
else
  cat "$out/backfill.txt"
  problem "promtool refused kvicheck's OpenMetrics"
fi
# The option's file as the exporter read it passes Prometheus' own check.
promtool check metrics <"$textfile/kvi.prom" || problem "promtool check metrics refuses kvi.prom"
grep -q '^kvi_installed{serial="1234",family="calvaro"} 0$' "$textfile/kvi.prom" ||
  problem "the file left after the session does not say the option left"
exit $fail
