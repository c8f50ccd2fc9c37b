#!/usr/bin/env bash
# The monitoring/ files checked with Prometheus' and Alertmanager's own tools:
#   rules    promtool check rules, and the rules' unit tests (promtool test rules)
#   configs  the example prometheus.yml (promtool check config) and alertmanager.yml (amtool
#            check-config), and where alertmanager.yml routes each severity
#   metrics  the option's metrics file, as the native tests leave it through a fall-back and
#            after the uninstall, passes promtool check metrics
#   guide    every ```yaml FILE block of the integration guide stands in FILE as it is
# Usage: monitoring-check.sh rules|configs|metrics|guide [unit_tests]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mon=$root/monitoring
case $1 in
  rules)
    promtool check rules "$mon/kvi-alerts.yml"
    (cd "$mon/tests" && promtool test rules kvi-alerts.test.yml)
    ;;
  configs)
    promtool check config "$mon/prometheus.yml"
    amtool check-config "$mon/alertmanager.yml"
    routes() { amtool config routes test --config.file="$mon/alertmanager.yml" "$@" 2>/dev/null; }
    [ "$(routes severity=critical alertname=KviProbeFellBack)" = "on-call-chat,lab-mail" ]
    [ "$(routes severity=warning alertname=KviValidationFailed)" = "lab-mail" ]
    echo "monitoring-check: critical alerts go to the chat and the mail, warnings to the mail"
    ;;
  metrics)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    KVI_METRICS_SAMPLE=$tmp "$2" --gtest_filter='KviMetricsTest.TheFileFollowsAFallBack*' >"$tmp/log" ||
      { cat "$tmp/log"; exit 1; }
    n=0
    for f in "$tmp"/*.prom; do
      [ -e "$f" ] || break
      echo "promtool check metrics $(basename "$f")"
      promtool check metrics <"$f"
      n=$((n + 1))
    done
    [ "$n" = 3 ] || { echo "monitoring-check: expected 3 metrics files from the test, got $n" >&2; exit 1; }
    ;;
  guide)
    python3 - "$root" <<'PY'
import pathlib, re, sys
root = pathlib.Path(sys.argv[1])
guide = (root / "docs/integration.md").read_text(encoding="utf-8")
blocks = re.findall(r"^```yaml (\S+)\n(.*?)^```$", guide, re.S | re.M)
bad = [name for name, text in blocks if text not in (root / name).read_text(encoding="utf-8")]
for name in bad:
    print(f"monitoring-check: the guide's {name} is not what the file holds", file=sys.stderr)
files = sorted({name for name, _ in blocks})
print(f"monitoring-check: {len(blocks)} snippets of the guide stand in {', '.join(files)}")
sys.exit(1 if bad or len(files) < 3 else 0)
PY
    ;;
  *)
    echo "usage: monitoring-check.sh rules|configs|metrics|guide [unit_tests]" >&2
    exit 2
    ;;
esac
