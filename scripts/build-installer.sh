#!/usr/bin/env bash
# Builds the option's MSI from a built DLL and the kvicheck.exe and THIRD-PARTY-NOTICES.txt
# beside it:
#   build-installer.sh 32|64 [out.msi [KVInsert.dll [version]]]
# The version and the COM identifiers come from the build's generated kvi-ids.sh (CMake's project
# version, src/option/KviIds.h; KVI_IDS names another); a version given here overrides it (the
# upgrade test builds N+1).
# The data directories' settings files are marked permanent and never-overwrite after wixl has
# built the package (wixl does not know those attributes), so the operator's files always survive.
# The same inputs give the same bytes: the product and package codes are derived from the version
# and the contents, and every time in the package is SOURCE_DATE_EPOCH (scripts/source-date.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bits=${1:-}
case $bits in 32 | 64) ;; *) echo "usage: $0 32|64 [out.msi [KVInsert.dll [version]]]" >&2; exit 2 ;; esac
build=$here/build/win$bits
dll=${3:-$build/bin/KVInsert.dll}
bin=$(dirname "$dll")
ids=${KVI_IDS:-$bin/../generated/kvi-ids.sh}
[ -f "$ids" ] || { echo "build-installer: $ids is missing (configure the win$bits build)" >&2; exit 1; }
# shellcheck source=/dev/null
. "$ids"
version=${4:-$KVI_VERSION}
out=${2:-$bin/KVInsert-$version-win$bits.msi}
for f in "$dll" "$bin/kvicheck.exe" "$bin/THIRD-PARTY-NOTICES.txt"; do
  [ -f "$f" ] || { echo "build-installer: $f is not built" >&2; exit 1; }
done
for t in wixl msibuild msiinfo perl sha256sum; do
  command -v $t >/dev/null || { echo "build-installer: $t is missing (run scripts/setup.sh)" >&2; exit 1; }
done
epoch=$("$here/scripts/source-date.sh" --print)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# wixl finds sources beside the .wxs, so everything goes to the staging directory.
cp "$dll" "$stage/KVInsert.dll"
cp "$bin/kvicheck.exe" "$bin/THIRD-PARTY-NOTICES.txt" "$stage/"
cp "$here/installer/KVInsert.wxs" "$here/installer/KVI.ini" "$here/installer/CheckCanComm.js" \
   "$here/examples/1234.cfg" "$stage/"
cp "$here/examples/KVI.ini" "$stage/example-KVI.ini"
cp "$here/monitoring/kvi-alerts.yml" "$here/monitoring/prometheus.yml" \
   "$here/monitoring/alertmanager.yml" "$here/monitoring/tests/kvi-alerts.test.yml" "$stage/"
# The cabinet records each file's modification time.
touch -d "@$epoch" "$stage"/*
if [ "$bits" = 64 ]; then arch=x64; base=256; else arch=x86; base=0; fi

# A name-based GUID (the layout of RFC 4122 version 5, from SHA-256): the same name, the same GUID.
guid() {
  local h
  h=$(printf '%s' "$1" | sha256sum | tr a-f A-F)
  printf '%s-%s-5%s-%X%s-%s' "${h:0:8}" "${h:8:4}" "${h:13:3}" $((0x${h:16:1} & 3 | 8)) \
    "${h:17:3}" "${h:20:12}"
}
# One product code per bitness and version (a major upgrade needs a new one for each version);
# one package code per distinct package.
product_code=$(guid "KVInsert product $arch $version")
package_code=$(guid "KVInsert package $arch $version $(cd "$stage" && sha256sum -- * | sha256sum)")

# The type library's name, as RegisterTypeLib registers it: the library's helpstring.
tlbname=$(sed -n '1,/^library /s/^ *helpstring("\(.*\)").*/\1/p' "$here/src/option/KVInsert_TLB.idl")
[ -n "$tlbname" ] || { echo "build-installer: no library helpstring in KVInsert_TLB.idl" >&2; exit 1; }
started=$(date +%s)
(cd "$stage" && wixl -a "$arch" -D Arch="$arch" -D Version="$version" -D ProductCode="$product_code" \
   -D TypeLibName="$tlbname" \
   -D Clsid="$KVI_CLSID_OPTION" -D Libid="$KVI_LIBID" -D Iid="$KVI_IID_IOPTION" \
   -o pkg.msi KVInsert.wxs 2>wixl.log) || { cat "$stage/wixl.log" >&2; exit 1; }
# Permanent (16) and NeverOverwrite (128) for the data components.
(cd "$stage" && msiinfo export pkg.msi Component > Component.idt &&
  awk -v OFS='\t' -v a=$((base + 16 + 128)) -F'\t' \
    'NR > 3 && $1 ~ /Data$/ { $4 = a } { print }' Component.idt > Component.new &&
  mv Component.new Component.idt && msibuild pkg.msi -i Component.idt)

# The summary information: wixl draws a random package code (it ignores Package/@Id) and stamps
# the time of the build. The code is set through msibuild, keeping the other fields.
info=$(msiinfo suminfo "$stage/pkg.msi")
field() { sed -n "s/^$1: //p" <<<"$info"; }
msibuild "$stage/pkg.msi" -s "$(field Subject)" "$(field Author)" "$(field Template)" "{$package_code}"
# The creation and last-saved times (FILETIME properties, type 0x40) are whatever wixl's clock
# said, so they are found as the two such values from the time of this build and set to the epoch.
perl -e '
  my ($file, $epoch, $lo, $hi) = @ARGV;
  my $ft = sub { ($_[0] + 11644473600) * 10000000 };
  open(my $h, "+<:raw", $file) or die "$file: $!\n";
  my $data = do { local $/; <$h> };
  my @at;
  while ($data =~ /\x40\x00\x00\x00(.{8})/gs) {
    my ($low, $high) = unpack("VV", $1);
    my $v = $high * 4294967296 + $low;
    push @at, pos($data) - 8 if $v >= $ft->($lo) && $v < $ft->($hi + 1);
  }
  die "found " . scalar(@at) . " build times in the summary information, expected 2\n" if @at != 2;
  my $t = $ft->($epoch);
  for my $o (@at) { seek($h, $o, 0); print $h pack("VV", $t % 4294967296, int($t / 4294967296)); }
  close($h) or die "$file: $!\n";
' "$stage/pkg.msi" "$epoch" $((started - 1)) "$(date +%s)" ||
  { echo "build-installer: cannot set the package's times" >&2; exit 1; }
cp "$stage/pkg.msi" "$out"
echo "$out"
