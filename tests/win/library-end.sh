#!/usr/bin/env bash
# Runs one case of the library-end test (LibraryEndTest.cpp) with Wine's error channel and heap
# checks on (an object used after it was freed shows up there). The case passes when the
# program exits with 0 and Wine wrote nothing to its error output.
# Usage: library-end.sh BITS EXE exit|free|unload|freelib
set -uo pipefail
bits=$1 exe=$2 mode=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
err=$(mktemp)
trap 'rm -f "$err"' EXIT
WINEDEBUG=${WINEDEBUG:-fixme-all,warn+heap} env -u KVI_FORCE_XVFB "$here/scripts/with-xvfb.sh" \
  "$here/scripts/wine-run.sh" "$bits" "$exe" "$mode" 2>"$err"
status=$?
# Wine's desktop process outlives the program and loses a private X display when it goes.
sed -i '/^X connection to .* broken/d' "$err"
[ "$status" = 77 ] && exit 77
if [ -s "$err" ]; then
  echo "library-end: $mode: Wine's error output:"
  cat "$err"
fi
if [ "$status" != 0 ]; then
  echo "library-end: $mode: exit status $status"
  exit 1
fi
[ -s "$err" ] && exit 1
echo "library-end: $mode: passed"
