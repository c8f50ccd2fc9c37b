#!/usr/bin/env bash
# Runs a command with an X display: the caller's, or a private Xvfb stopped by its pid at the end.
# The private server picks a free display itself and says which once it accepts clients
# (-displayfd), so that two runs at once (or a display another program holds, which lock files do
# not always show) never meet, and a loaded machine's slow start is waited for.
set -uo pipefail
if [ -n "${DISPLAY:-}" ] && [ -z "${KVI_FORCE_XVFB:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
numfile=$(mktemp)
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$numfile" >/dev/null 2>&1 &
xpid=$!
trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null; rm -f "$numfile"' EXIT
n=
for _ in $(seq 300); do
  n=$(tr -dc '0-9' <"$numfile")
  [ -n "$n" ] && break
  kill -0 $xpid 2>/dev/null || break
  sleep 0.1
done
if [ -z "$n" ]; then
  echo "with-xvfb: Xvfb did not start a display within 30 s" >&2
  exit 1
fi
export DISPLAY=:$n
"$@"
