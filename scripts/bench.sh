#!/usr/bin/env bash
# Benchmarks (not timed tests): what is measured so far. Figures and methods: docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== Footprint"
for b in win32 win64; do
  f=build/$b/bin/KVInsert.dll
  [ -f "$f" ] && printf '%s KVInsert.dll: %s bytes\n' "$b" "$(stat -c %s "$f")"
done
echo "== Parser and table download (native build; sanitised, so slower than a release build)"
./build/native/bin/unit_tests --gtest_also_run_disabled_tests \
  --gtest_filter='*Benchmark*:*MillionLine*' 2>&1 | grep -vE '^\[ (RUN|      OK) ' || true
