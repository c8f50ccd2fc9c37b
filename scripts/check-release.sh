#!/usr/bin/env bash
# Checks a published release against this checkout's own build of the same tag (make installer
# first): check-release.sh <release dir> [<CA certificate.pem>]
# The release dir holds win32/ and/or win64/ as build/release does. An unsigned file must equal
# ours byte for byte. A signed one must equal ours with its signature moved onto ours
# (osslsigncode attach-signature, which also refuses a signature that does not fit our bytes);
# the package is rebuilt here from those signed files before its own signature is moved.
# The CA certificate is the publisher's, for osslsigncode to check the signatures against.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] && [ -d "$1" ] || { echo "usage: $0 <release dir> [<CA certificate.pem>]" >&2; exit 2; }
release=$(cd "$1" && pwd)
ca=()
[ -z "${2:-}" ] || ca=(-CAfile "$(readlink -f "$2")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checked=0
report() {  # ok|FAILS, file, how
  echo "$1  $2  ($3)"
  [ "$1" = ok ] || failures=$((failures + 1))
}
# Ours, with the release's signature on it if it has one; then compared with the release's.
compare() {  # ours, theirs, result file
  local how=unsigned
  rm -f "$work/sig.der"
  if osslsigncode extract-signature -in "$2" -out "$work/sig.der" >/dev/null 2>&1; then
    how=signed
    rm -f "$3"
    osslsigncode attach-signature "${ca[@]}" -sigin "$work/sig.der" -in "$1" -out "$3" \
      >"$work/attach.log" 2>&1 || { report FAILS "$2" "its signature does not fit our build"; return; }
  else
    cp "$1" "$3"
  fi
  if cmp -s "$3" "$2"; then report ok "$2" "$how, identical"; else report FAILS "$2" "$how, differs"; fi
}
for bits in 32 64; do
  theirs=$release/win$bits
  [ -d "$theirs" ] || continue
  ours=$here/build/win$bits/bin
  ids=$here/build/win$bits/generated/kvi-ids.sh
  [ -f "$ids" ] || { echo "check-release: build/win$bits is not built (make installer)" >&2; exit 1; }
  # shellcheck source=/dev/null
  . "$ids"
  mkdir -p "$work/win$bits"
  for f in KVInsert.dll kvicheck.exe THIRD-PARTY-NOTICES.txt; do
    compare "$ours/$f" "$theirs/$f" "$work/win$bits/$f"
  done
  msi=KVInsert-$KVI_VERSION-win$bits.msi
  KVI_IDS=$ids "$here/scripts/build-installer.sh" $bits "$work/ours.msi" \
    "$work/win$bits/KVInsert.dll" >/dev/null || { report FAILS "$theirs/$msi" "cannot build ours"; continue; }
  compare "$work/ours.msi" "$theirs/$msi" "$work/win$bits/$msi"
  checked=1
done
[ $checked -eq 1 ] || { echo "check-release: $release has neither win32/ nor win64/" >&2; exit 1; }
if [ $failures -eq 0 ]; then
  echo "check-release: the release is this build of commit $(git -C "$here" rev-parse --short HEAD)"
else
  echo "check-release: FAILED: $failures file(s) differ from this build"
  exit 1
fi
