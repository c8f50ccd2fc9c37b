#!/usr/bin/env bash
# The release artefacts of both bitnesses, from the Windows builds, in build/release/win32 and
# build/release/win64: KVInsert.dll, kvicheck.exe, THIRD-PARTY-NOTICES.txt and the MSI package,
# with SHA256SUMS over them all.
# With SIGN_PFX (and SIGN_PASS_FILE) set, the DLL and kvicheck.exe are signed before they go into
# the package, then the package (scripts/sign.sh); without, everything is unsigned and says so.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/build/release
rm -rf "$out"
if [ -n "${SIGN_PFX:-}" ]; then
  echo "release: signing with $SIGN_PFX"
else
  echo "release: unsigned (no SIGN_PFX certificate configured)"
fi
sign() { [ -z "${SIGN_PFX:-}" ] || "$here/scripts/sign.sh" "$@"; }
for bits in 32 64; do
  bin=$here/build/win$bits/bin
  dir=$out/win$bits
  mkdir -p "$dir"
  for f in KVInsert.dll kvicheck.exe THIRD-PARTY-NOTICES.txt; do
    [ -f "$bin/$f" ] || { echo "release: $bin/$f is not built" >&2; exit 1; }
    cp "$bin/$f" "$dir/"
  done
  sign "$dir/KVInsert.dll" "$dir/kvicheck.exe"
  # shellcheck source=/dev/null
  . "$here/build/win$bits/generated/kvi-ids.sh"
  msi=$dir/KVInsert-$KVI_VERSION-win$bits.msi
  KVI_IDS=$here/build/win$bits/generated/kvi-ids.sh \
    "$here/scripts/build-installer.sh" $bits "$msi" "$dir/KVInsert.dll" >/dev/null
  sign "$msi"
done
(cd "$out" && sha256sum win32/* win64/* >SHA256SUMS && cat SHA256SUMS)
