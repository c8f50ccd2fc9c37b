#!/usr/bin/env bash
# kvicheck.exe under Wine on the good example and on a broken one: the exit status, the finding
# with its line, and the table as read.
# Usage: kvicheck.sh <bits> <kvicheck.exe>
set -uo pipefail
bits=$1
exe=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
winpath() { echo "Z:${1//\//\\}"; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$("$here/scripts/wine-run.sh" "$bits" "$exe" "$(winpath "$here/examples/1234.cfg")" 2>&1)
rc=$?
[ "$rc" = 77 ] && { echo "$out"; exit 77; }
echo "$out"
[ "$rc" = 0 ] || fail "good example: exit status $rc, expected 0"
grep -q '1234.cfg: clean (0 errors, 0 warnings)' <<<"$out" || fail "good example not clean"
grep -q '38 points, resistance linearisation code 1' <<<"$out" || fail "table not read"
grep -q 'NearKp    3.2           line 7' <<<"$out" || fail "bank value without its line"

broken=$(winpath "$here/tests/data/kvicheck/dropped-line.cfg")
out=$("$here/scripts/wine-run.sh" "$bits" "$exe" --json "$broken" 2>&1)
rc=$?
echo "$out"
[ "$rc" = 2 ] || fail "broken example: exit status $rc, expected 2"
grep -q '"severity":"error","line":8,"code":"dropped-line"' <<<"$out" || fail "dropped line 8 not found"

out=$("$here/scripts/wine-run.sh" "$bits" "$exe" "$(winpath "$here/tests/data/kvicheck")" 2>&1)
rc=$?
[ "$rc" = 2 ] || fail "directory: exit status $rc, expected 2"
grep -q 'this is a directory, not a file' <<<"$out" || fail "directory not named"

[ "$failures" = 0 ] && echo "kvicheck under Wine: all checks passed"
[ "$failures" = 0 ]
