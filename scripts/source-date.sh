#!/usr/bin/env bash
# Runs a command with SOURCE_DATE_EPOCH set: as given, else the time of the source's last
# commit, so that two builds of one commit stamp the same time into their binaries and packages.
#   source-date.sh command [args...]    source-date.sh --print
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=
  # Outside a git checkout (a source archive) the time is left to the tools: not reproducible.
  [ -n "$SOURCE_DATE_EPOCH" ] || SOURCE_DATE_EPOCH=$(date +%s)
fi
export SOURCE_DATE_EPOCH
if [ "${1:-}" = --print ]; then
  echo "$SOURCE_DATE_EPOCH"
  exit 0
fi
exec "$@"
