#!/usr/bin/env bash
# kvicheck.exe under Wine: the exit code of each outcome, the finding with its line, the table as
# read, a directory, standard input, and the console's code page left as it was.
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

[ "$failures" = 0 ] && echo "kvicheck under Wine: all checks passed"
[ "$failures" = 0 ]
