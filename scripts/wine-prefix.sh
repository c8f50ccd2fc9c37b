#!/usr/bin/env bash
# Makes the private Wine prefix (fresh when --fresh is given) and leaves a warm wineserver.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${KVI_WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=-all
export WINELOADER=/usr/lib/wine/wine64
export WINEDLLOVERRIDES=mscoree,mshtml=
if [ "${1:-}" = --fresh ] && [ -d "$WINEPREFIX" ]; then
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
[ -d "$WINEPREFIX/drive_c/windows" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
echo "wine-prefix: creating $WINEPREFIX" >&2
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
wineserver -w
# No window manager runs under Xvfb: unmanaged windows spare a 2 s wait in every DestroyWindow
# of a visible top-level window.
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
wineserver -w
# Freshly booted prefixes start every process slowly until the server restarts.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
# The data directories that the option reads from.
for d in CvOrin CvCalvaro CvGlacera; do mkdir -p "$WINEPREFIX/drive_c/$d/KVI"; done
