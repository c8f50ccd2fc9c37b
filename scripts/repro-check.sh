#!/usr/bin/env bash
# Builds one commit twice, in two clones in different folders one after the other, and compares
# the release artefacts byte for byte: KVInsert.dll, kvicheck.exe, THIRD-PARTY-NOTICES.txt and
# the MSI package of each bitness. Prints each artefact's SHA-256 and the time taken.
#   repro-check.sh [commit]     (default HEAD; uncommitted changes are not part of it)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$here" rev-parse --verify "${1:-HEAD}^{commit}")
jobs=${JOBS:-$(nproc)}
root=$(mktemp -d "${TMPDIR:-/tmp}/kvi-repro.XXXXXX")
trap 'rm -rf "$root"' EXIT
start=$(date +%s)
# Both builds take their time stamp from the commit, as a plain build does.
unset SOURCE_DATE_EPOCH
dirs=("$root/one/kvinsert" "$root/the/other/folder/kvinsert-$commit")
for dir in "${dirs[@]}"; do
  mkdir -p "$(dirname "$dir")"
  git clone -q --no-checkout "$here" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  for preset in win32 win64; do
    echo "repro-check: building $preset in $dir"
    (cd "$dir" && cmake --preset $preset >/dev/null &&
      cmake --build build/$preset -j "$jobs" --target installer >"$root/build.log" 2>&1) ||
      { tail -30 "$root/build.log" >&2; echo "repro-check: the $preset build in $dir failed" >&2; exit 1; }
  done
done
version=$(sed -n 's/^KVI_VERSION=//p' "${dirs[0]}/build/win64/generated/kvi-ids.sh")
different=0
echo "repro-check: commit $commit"
for bits in 32 64; do
  for f in KVInsert.dll kvicheck.exe THIRD-PARTY-NOTICES.txt KVInsert-$version-win$bits.msi; do
    a=${dirs[0]}/build/win$bits/bin/$f
    b=${dirs[1]}/build/win$bits/bin/$f
    sum=$(sha256sum "$a" | cut -d' ' -f1)
    if cmp -s "$a" "$b"; then
      echo "$sum  win$bits/$f  identical"
    else
      echo "$sum  win$bits/$f  DIFFERS: $(sha256sum "$b" | cut -d' ' -f1) in the second build"
      different=1
    fi
  done
done
echo "repro-check: $(($(date +%s) - start)) s"
[ $different -eq 0 ] || { echo "repro-check: FAILED: the two builds differ" >&2; exit 1; }
echo "repro-check: the two builds are identical"
