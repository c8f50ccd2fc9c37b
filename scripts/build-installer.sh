#!/usr/bin/env bash
# Builds the option's MSI from a built DLL and kvicheck.exe:
#   build-installer.sh 32|64 [out.msi [KVInsert.dll [version]]]
# The version and the COM identifiers come from the build's generated kvi-ids.sh (CMake's project
# version, src/option/KviIds.h); a version given here overrides it (the upgrade test builds N+1).
# The data directories' settings files are marked permanent and never-overwrite after wixl has
# built the package (wixl does not know those attributes), so the operator's files always survive.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bits=${1:-}
case $bits in 32 | 64) ;; *) echo "usage: $0 32|64 [out.msi [KVInsert.dll [version]]]" >&2; exit 2 ;; esac
build=$here/build/win$bits
dll=${3:-$build/bin/KVInsert.dll}
bin=$(dirname "$dll")
ids=$bin/../generated/kvi-ids.sh
[ -f "$ids" ] || { echo "build-installer: $ids is missing (configure the win$bits build)" >&2; exit 1; }
# shellcheck source=/dev/null
. "$ids"
version=${4:-$KVI_VERSION}
out=${2:-$bin/KVInsert-$version-win$bits.msi}
for f in "$dll" "$bin/kvicheck.exe"; do
  [ -f "$f" ] || { echo "build-installer: $f is not built" >&2; exit 1; }
done
command -v wixl >/dev/null || { echo "build-installer: wixl is missing (run scripts/setup.sh)" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# wixl finds sources beside the .wxs, so everything goes to the staging directory.
cp "$dll" "$stage/KVInsert.dll"
cp "$bin/kvicheck.exe" "$stage/"
cp "$here/installer/KVInsert.wxs" "$here/installer/KVI.ini" "$here/installer/CheckCanComm.js" \
   "$here/examples/1234.cfg" "$stage/"
cp "$here/examples/KVI.ini" "$stage/example-KVI.ini"
if [ "$bits" = 64 ]; then arch=x64; base=256; else arch=x86; base=0; fi
(cd "$stage" && wixl -a "$arch" -D Arch="$arch" -D Version="$version" \
   -D Clsid="$KVI_CLSID_OPTION" -D Libid="$KVI_LIBID" -D Iid="$KVI_IID_IOPTION" \
   -o pkg.msi KVInsert.wxs 2>wixl.log) || { cat "$stage/wixl.log" >&2; exit 1; }
# Permanent (16) and NeverOverwrite (128) for the data components.
(cd "$stage" && msiinfo export pkg.msi Component > Component.idt &&
  awk -v OFS='\t' -v a=$((base + 16 + 128)) -F'\t' \
    'NR > 3 && $1 ~ /Data$/ { $4 = a } { print }' Component.idt > Component.new &&
  mv Component.new Component.idt && msibuild pkg.msi -i Component.idt)
cp "$stage/pkg.msi" "$out"
echo "$out"
