#!/usr/bin/env bash
# Runs a command and checks its exit status, its output and files it wrote.
# Usage: expect-run.sh [--status N] [--output REGEX]... [--file PATH REGEX]... [--fresh PATH]...
#                     -- command...
# --fresh removes a file before the run, so that a check of it sees only this run's lines.
set -uo pipefail
status=0
outputs=()
files=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --status) status=$2; shift 2 ;;
    --output) outputs+=("$2"); shift 2 ;;
    --file) files+=("$2" "$3"); shift 3 ;;
    --fresh) rm -f "$2"; shift 2 ;;
    *) echo "expect-run: unknown option $1" >&2; exit 2 ;;
  esac
done
shift
# Through a file: a wineserver started here would hold a pipe open until it exits.
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
"$@" >"$tmp" 2>&1
rc=$?
out=$(cat "$tmp")
printf '%s\n' "$out"
[ $rc = 77 ] && exit 77
fail=0
if [ "$rc" != "$status" ]; then
  echo "expect-run: exit status $rc, expected $status" >&2
  fail=1
fi
for re in "${outputs[@]}"; do
  if ! grep -qE -- "$re" <<<"$out"; then
    echo "expect-run: no output line matches: $re" >&2
    fail=1
  fi
done
for ((i = 0; i < ${#files[@]}; i += 2)); do
  f=${files[i]} re=${files[i + 1]}
  if ! grep -qE -- "$re" "$f" 2>/dev/null; then
    echo "expect-run: $f has no line matching: $re" >&2
    fail=1
  fi
done
exit $fail
