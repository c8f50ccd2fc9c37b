#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for the given seconds
# (default 10). Seeds come from fuzz/corpus/<target>; what a run finds new goes to
# build/fuzz/corpus/<target>, crashes to build/fuzz/artifacts/. FUZZ_TARGETS picks targets.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
[[ -n "$seconds" ]] || seconds=10
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "${JOBS:-2}"
targets="${FUZZ_TARGETS:-$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')}"
mkdir -p build/fuzz/artifacts
status=0
for t in $targets; do
    mkdir -p "build/fuzz/corpus/$t" "fuzz/corpus/$t"
    log="build/fuzz/$t.log"
    echo "== $t: ${seconds}s"
    if ! "build/fuzz/bin/$t" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build/fuzz/artifacts/$t-" -timeout=10 -rss_limit_mb=2048 \
        "build/fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
        echo "   FAILED: see $log"
        grep -m3 -E 'ERROR|SUMMARY|runtime error' "$log" || true
        status=1
    fi
    grep -E 'stat::number_of_executed_units|stat::new_units_added' "$log" | tr -s ' ' | sed 's/^/   /' || true
done
exit $status
