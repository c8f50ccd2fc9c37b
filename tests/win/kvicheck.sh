#!/usr/bin/env bash
# kvicheck.exe under Wine: the exit code of each outcome, the finding with its line, the table as
# read, a directory, standard input, the console's code page left as it was, and a table exported
# as a .340 curve and imported back.
# Usage: kvicheck.sh <bits> <kvicheck.exe>
set -uo pipefail
bits=$1
exe=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
winpath() { echo "Z:${1//\//\\}"; }
run() { "$here/scripts/wine-run.sh" "$bits" "$exe" "$@" 2>&1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$(run "$(winpath "$here/examples/1234.cfg")")
rc=$?
[ "$rc" = 77 ] && { echo "$out"; exit 77; }
echo "$out"
[ "$rc" = 0 ] || fail "good example: exit code $rc, expected 0"
grep -q '1234.cfg: clean (0 errors, 0 warnings)' <<<"$out" || fail "good example not clean"
grep -q '38 points, resistance linearisation code 1' <<<"$out" || fail "table not read"
grep -q 'NearKp    3.2           line 7' <<<"$out" || fail "bank value without its line"

broken=$(winpath "$here/tests/data/kvicheck/dropped-line.cfg")
out=$(run --json "$broken")
rc=$?
echo "$out"
[ "$rc" = 2 ] || fail "broken example: exit code $rc, expected 2"
grep -q '^{"schemaVersion":1,' <<<"$out" || fail "no schema version"
grep -q '"severity":"error","line":8,"code":"dropped-line"' <<<"$out" || fail "dropped line 8 not found"

out=$(run --quiet "$(winpath "$here/tests/data/kvicheck/misspelt-key.cfg")")
rc=$?
echo "$out"
[ "$rc" = 1 ] || fail "warnings: exit code $rc, expected 1"
[ "$(wc -l <<<"$out")" = 1 ] || fail "--quiet printed more than the one finding"

out=$(run --jsn x.cfg)
rc=$?
[ "$rc" = 3 ] || fail "unknown option: exit code $rc, expected 3"
out=$(run "$(winpath "$here/tests/data/kvicheck/absent.cfg")")
rc=$?
[ "$rc" = 3 ] || fail "missing file: exit code $rc, expected 3"

# The examples folder as a directory: KVI.ini first, then the probe it names.
out=$(run "$(winpath "$here/examples")")
rc=$?
echo "$out"
[ "$rc" = 0 ] || fail "examples directory: exit code $rc, expected 0"
grep -q 'KVI SERIAL: 1234 (line 5), 1234.cfg found' <<<"$out" || fail "settings not checked"
grep -c ': clean (0 errors' <<<"$out" | grep -qx 2 || fail "not both files of the directory"

# Standard input, with Windows line ends.
out=$(sed 's/$/\r/' "$here/tests/data/kvicheck/dropped-line.cfg" | run -q -)
rc=$?
[ "$rc" = 2 ] || fail "standard input: exit code $rc, expected 2"
grep -q '^-:8: error: ' <<<"$out" || fail "standard input: line 8 not named: $out"

out=$(run --version)
grep -qE '^kvicheck [0-9]+\.[0-9]+\.[0-9]+' <<<"$out" || fail "no version: $out"

# The console's code page is the caller's again after kvicheck switched it to UTF-8. Only a real
# console has one, and Wine's needs a display.
if [ -n "${DISPLAY:-}" ]; then
  work=$(mktemp -d)
  printf '@echo off\r\nchcp 850 > %s\r\n%s --version >> %s\r\nchcp >> %s\r\n' \
    "$(winpath "$work/cp.out")" "$(winpath "$exe")" "$(winpath "$work/cp.out")" \
    "$(winpath "$work/cp.out")" >"$work/cp.bat"
  timeout 120 "$here/scripts/wine-run.sh" "$bits" wineconsole cmd /c "$(winpath "$work/cp.bat")" \
    >/dev/null 2>&1
  out=$(tr -d '\r' <"$work/cp.out" 2>/dev/null)
  echo "$out"
  [ "$(tail -1 <<<"$out")" = "Active code page: 850" ] &&
    grep -q '^kvicheck ' <<<"$out" || fail "the console's code page was not restored: $out"
  rm -rf "$work"
fi

# The example's table exported as a .340 curve and imported back into a copy of the file: the
# copy differs only in its table line, which holds the same 38 points.
work=$(mktemp -d)
cp "$here/examples/1234.cfg" "$work/1234.cfg"
out=$(run curve export "$(winpath "$work/1234.cfg")" "$(winpath "$work/1234.340")")
rc=$?
echo "$out"
[ "$rc" = 0 ] || fail "curve export: exit code $rc, expected 0"
out=$(run curve import "$(winpath "$work/1234.340")" --into "$(winpath "$work/1234.cfg")" \
  --out "$(winpath "$work/77.cfg")" --plot "$(winpath "$work/77.svg")")
rc=$?
echo "$out"
[ "$rc" = 0 ] || fail "curve import: exit code $rc, expected 0"
grep -q '^check: clean' <<<"$out" || fail "curve import: the result not clean"
[ "$(diff "$work/1234.cfg" "$work/77.cfg" | grep -c '^[<>]')" = 2 ] ||
  fail "curve import: more than the table line changed"
out=$(run "$(winpath "$work/77.cfg")")
grep -q '38 points, resistance linearisation code 1' <<<"$out" || fail "imported table not read"
grep -q '<svg' "$work/77.svg" || fail "curve import: no picture"
rm -rf "$work"

[ "$failures" = 0 ] && echo "kvicheck under Wine: all checks passed"
[ "$failures" = 0 ]
