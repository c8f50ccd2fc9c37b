#!/usr/bin/env bash
# Screenshots of the probe control window and the about box at 96 and 144 DPI (and 192 on
# request), under Wine with a private Xvfb, during a validation, in control and after a
# fall-back (KVI_SHOT_STAGES to choose). Usage: screenshots.sh [build dir] [dpi...]
# Output: <build dir>/screenshots/ui-<dpi>-<stage>.png and check-<dpi>.txt (the window checks at
# that DPI)
set -euo pipefail
here=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$here/build/win64}
shift || true
dpis=${*:-96 144}
stages=${KVI_SHOT_STAGES:-validation control fallback}
exe=$build/bin/ui_windows_test.exe
out=$build/screenshots
mkdir -p "$out"
export WINEPREFIX=${KVI_WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || "$here/scripts/wine-prefix.sh"

shoot() {
  local dpi=$1
  # The DPI is read when the Wine session starts.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  /usr/lib/wine/wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d "$dpi" /f >/dev/null 2>&1
  wineserver -w 2>/dev/null || true
  local log stage
  for stage in $stages; do
    log=$(mktemp)
    "$here/scripts/wine-run.sh" 64 "$exe" show 2 "$stage" >"$log" 2>&1 &
    local pid=$!
    for _ in $(seq 300); do grep -q ready "$log" && break; sleep 0.1; done
    sleep 0.5
    import -window root "$out/ui-$dpi-$stage.png"
    wait $pid || true
    rm -f "$log"
    echo "screenshot: $out/ui-$dpi-$stage.png"
  done
  # The layout checks again at this DPI.
  "$here/scripts/wine-run.sh" 64 "$exe" check >"$out/check-$dpi.txt" 2>&1 || true
  echo "checks at $dpi DPI: $(tail -1 "$out/check-$dpi.txt")"
}

export -f shoot
export here exe out stages
KVI_FORCE_XVFB=1 "$here/scripts/with-xvfb.sh" bash -c "for d in $dpis; do shoot \$d; done"
# Back to the default for the other tests.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
/usr/lib/wine/wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f \
  >/dev/null 2>&1 || true
wineserver -w 2>/dev/null || true
