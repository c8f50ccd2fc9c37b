#!/usr/bin/env bash
# Runs a command with an X display: the caller's, or a private Xvfb stopped by its pid at the end.
set -uo pipefail
if [ -n "${DISPLAY:-}" ] && [ -z "${KVI_FORCE_XVFB:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
n=90
while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null' EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
export DISPLAY=:$n
"$@"
