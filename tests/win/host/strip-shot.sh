#!/usr/bin/env bash
# The demo's scenario in the host emulator (probe 1234 against the stand-in, whose probe reading
# fails for seven reads after the setup) and a screenshot when the operator's script hints at
# it: the probe window's trend strip holds the fall-back shading and both band colours.
# Usage: strip-shot.sh OUTDIR -- runner... calvaro.exe [options]   (run it with a display)
set -uo pipefail
out=$1
shift 2
root=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$out"
rm -rf "${out:?}"/*

# The probe and the settings in the Calvaro data directory for this run only, as reent-run.sh.
"$root/scripts/wine-prefix.sh" || exit 1
data=${KVI_WINEPREFIX:-$root/build/wineprefix}/drive_c/CvCalvaro/KVI
mkdir -p "$data" "$out/data-before" && cp -a "$data/." "$out/data-before/" || exit 1
trap 'rm -rf "$data" && mkdir -p "$data" && cp -a "$out/data-before/." "$data/"' EXIT
rm -rf "${data:?}"/* && cp "$root/examples/KVI.ini" "$root/examples/1234.cfg" "$data/" || exit 1
export KVI_SIM_SCENARIO=$root/scripts/demo/fallback.scn
unset KVI_SIM_TRACE

# Through a file: a wineserver started here would hold a pipe open until it exits.
"$@" --script "$root/scripts/demo/operator.txt" --quiet >"$out/stdout.txt" 2>&1 &
pid=$!
shot=$out/screen.png
limit=$((SECONDS + 240))
while kill -0 $pid 2>/dev/null; do
  if [ ! -s "$shot" ] && grep -q '^screenshot-hint:' "$out/stdout.txt"; then
    import -window root "$shot" 2>/dev/null
  fi
  if [ $SECONDS -ge $limit ]; then
    kill $pid 2>/dev/null
    echo "strip-shot: the session did not end within 240 s" >&2
    exit 1
  fi
  sleep 0.2
done
wait $pid
rc=$?
sed 's/\r$//' "$out/stdout.txt"
[ $rc = 77 ] && exit 77
[ $rc = 0 ] || { echo "strip-shot: calvaro.exe ended with status $rc" >&2; exit 1; }
[ -s "$shot" ] || { echo "strip-shot: no screenshot was taken" >&2; exit 1; }

# Pixels of each colour on the screen: only the strip has them. The legend's box of each is
# 100 pixels at 96 DPI; the strip's areas add hundreds more.
count() {
  convert "$shot" -format %c histogram:info:- | awk -v c="$1" 'toupper($0) ~ c { n += $1 } END { print n + 0 }'
}
# The fall-back shade is the record's wash over white: #C62828 at 0.13.
shade=$(count '#F8E3E3') probe=$(count '#9CC3F0') block=$(count '#F5C27A')
echo "strip: fall-back shading $shade, probe band $probe, block band $block pixels ($shot)"
fail=0
[ "$shade" -gt 300 ] || { echo "strip-shot: no fall-back shading in the strip" >&2; fail=1; }
[ "$probe" -gt 300 ] || { echo "strip-shot: no probe band in the strip" >&2; fail=1; }
[ "$block" -gt 300 ] || { echo "strip-shot: no block band in the strip" >&2; fail=1; }
exit $fail
