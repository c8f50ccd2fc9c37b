#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's private prefix.
# Usage: wine-run.sh 32|64 program.exe [args...]
set -euo pipefail
bits=$1; shift
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${KVI_WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -d "$WINEPREFIX" ] || "$here/scripts/wine-prefix.sh" >&2
export WINELOADER=/usr/lib/wine/wine64
if [ "$bits" = 64 ]; then
  loader=/usr/lib/wine/wine64
else
  loader=/usr/lib/wine/wine
  # Some kernels run no 32-bit ELF programs, and so no 32-bit Wine until scripts/setup.sh has
  # registered an emulator. By hand that is a skip (77); in CI the 32-bit product must be tested.
  if ! "$loader" --version >/dev/null 2>&1; then
    if [ "${CI:-}" = true ]; then
      echo "FAILED: this machine cannot run 32-bit Wine; run scripts/setup.sh as root" >&2
      exit 1
    fi
    echo "SKIPPED: this machine cannot run 32-bit Wine (run scripts/setup.sh as root)" >&2
    exit 77
  fi
  export WINELOADER=$loader
fi
exec "$loader" "$@"
