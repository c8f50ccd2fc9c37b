#!/usr/bin/env bash
# Every third-party file that the link maps show has a notice; and a library new to the link,
# without one, is refused by name.
#   third-party-notices.sh <build dir> <map>...
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
notices=$here/scripts/third-party-notices.sh
build=$1
shift
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
"$notices" --check "$build" "$@" || fail "a linked file has no notice (see above)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same maps with one more archive member pulled in from outside the project.
cat "$@" >"$work/grown.map"
printf '/usr/lib/other/libnew.a(part.o)\n                              some.o (symbol)\n' >>"$work/grown.map"
out=$("$notices" --check "$build" "$work/grown.map" 2>&1)
[ $? -ne 0 ] || fail "a new library without a notice passed the check"
grep -q 'libnew.a is linked but has no notice' <<<"$out" ||
  fail "the refusal does not name the new library: $out"
[ $failures -eq 0 ] && echo PASS
exit $failures
