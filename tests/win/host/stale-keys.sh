#!/usr/bin/env bash
# Keys left by an emulator that was killed must not outlive the next one: plant them in both
# classes roots; the self-test then checks that the ProgID is gone after a clean stop, and so
# does reg query here. Usage: stale-keys.sh wine-runner... glacera.exe
set -uo pipefail
exe=${*: -1}
runner=("${@:1:$#-1}")
clsid='{2FC14C0C-C637-4001-A455-36C5391D2A4B}'
roots=('HKCR' 'HKCU\Software\Classes')
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for root in "${roots[@]}"; do
  "${runner[@]}" reg add "$root\\CV.SCEPTRA.GLACERA.1\\CLSID" /ve /d "$clsid" /f >"$out" 2>&1
  rc=$?
  [ $rc = 77 ] && exit 77
  [ $rc = 0 ] || { echo "cannot plant the stale keys under $root"; exit 1; }
done
"${runner[@]}" "$exe" --selftest >"$out" 2>&1
rc=$?
cat "$out"
[ $rc = 0 ] || exit $rc
for root in "${roots[@]}"; do
  if "${runner[@]}" reg query "$root\\CV.SCEPTRA.GLACERA.1" >"$out" 2>&1; then
    echo "FAILED: $root\\CV.SCEPTRA.GLACERA.1 is still there"
    exit 1
  fi
done
echo "ok: no keys left"
