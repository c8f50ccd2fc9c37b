#!/usr/bin/env bash
# Builds the option's MSI from a built DLL: build-installer.sh 32|64 [out.msi [KVInsert.dll]]
# The example settings files are marked permanent and never-overwrite after wixl has built the
# package (wixl does not know those attributes), so the operator's files always survive.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bits=$1
build=$here/build/win$bits
out=${2:-$build/bin/KVInsert-1.0.1-win$bits.msi}
dll=${3:-$build/bin/KVInsert.dll}
case $bits in 32 | 64) ;; *) echo "usage: $0 32|64 [out.msi [KVInsert.dll]]" >&2; exit 2 ;; esac
[ -f "$dll" ] || { echo "build-installer: $dll is not built" >&2; exit 1; }
command -v wixl >/dev/null || { echo "build-installer: wixl is missing (run scripts/setup.sh)" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# wixl finds sources beside the .wxs, so all three go to the staging directory.
cp "$dll" "$stage/KVInsert.dll"
cp "$here/examples/KVI.ini" "$here/installer/KVInsert.wxs" "$stage/"
if [ "$bits" = 64 ]; then
  set -- -a x64 -D Win64=yes -D ProgramFiles=ProgramFiles64Folder -D TlbPlatform=win64; base=256
else
  set -- -a x86 -D Win64=no -D ProgramFiles=ProgramFilesFolder -D TlbPlatform=win32; base=0
fi
(cd "$stage" && wixl "$@" -D SourceDll=KVInsert.dll -D ExampleIni=KVI.ini -o pkg.msi \
   KVInsert.wxs 2>wixl.log) || { cat "$stage/wixl.log" >&2; exit 1; }
# Permanent (16) and NeverOverwrite (128) for the data components.
(cd "$stage" && msiinfo export pkg.msi Component > Component.idt &&
  awk -v OFS='\t' -v a=$((base + 16 + 128)) -F'\t' \
    'NR > 3 && $1 ~ /Data$/ { $4 = a } { print }' Component.idt > Component.new &&
  mv Component.new Component.idt && msibuild pkg.msi -i Component.idt)
cp "$stage/pkg.msi" "$out"
echo "$out"
