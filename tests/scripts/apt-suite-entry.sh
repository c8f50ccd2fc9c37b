#!/usr/bin/env bash
# The emulator's download entry is the machine's own archive entry with only the suite changed:
# each case is a sources layout and the entry it must give (or none).
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
tool=$top/scripts/apt-suite-entry.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# check NAME EXPECTED -- writes of the case are in $tmp/NAME/{d/*.sources,list}
check() {
  local name=$1 want=$2 got rc
  got=$("$tool" trixie bookworm "$tmp/$name/d" "$tmp/$name/list" 2>&1)
  rc=$?
  if [ -z "$want" ]; then
    if [ $rc = 0 ]; then echo "FAIL $name: wanted no entry, got: $got"; fail=1; fi
  elif [ $rc != 0 ] || [ "$got" != "$want" ]; then
    printf 'FAIL %s (status %s)\n--- want\n%s\n--- got\n%s\n' "$name" $rc "$want" "$got"
    fail=1
  fi
}
mk() { mkdir -p "$tmp/$1/d"; : >"$tmp/$1/list"; }

# The security entry comes first and must not be taken; a comment names another archive.
mk deb822
cat >"$tmp/deb822/d/debian.sources" <<'S'
Types: deb
URIs: http://mirror.invalid/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
# http://snapshot.invalid/archive/debian/20250520T000000Z
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
S
check deb822 "Types: deb
URIs: http://mirror.invalid/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"

# A disabled entry and one without main are passed over; no Signed-By gives none.
mk disabled
cat >"$tmp/disabled/d/a.sources" <<'S'
Types: deb
URIs: http://old.invalid/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb
URIs: http://other.invalid/debian
Suites: bookworm
Components: non-free
S
cat >"$tmp/disabled/d/b.sources" <<'S'
Types: deb
URIs: http://proxy.invalid:3142/debian
Suites: bookworm
Components: main
S
check disabled "Types: deb
URIs: http://proxy.invalid:3142/debian
Suites: trixie
Components: main"

# The one-line form of older machines, with options.
mk oneline
cat >"$tmp/oneline/list" <<'S'
# deb http://commented.invalid/debian bookworm main
deb http://mirror.invalid/debian-security bookworm-security main
deb-src http://mirror.invalid/debian bookworm main
deb [arch=amd64 signed-by=/etc/apt/keyrings/local.gpg] http://mirror.invalid/debian bookworm main contrib
S
check oneline "Types: deb
URIs: http://mirror.invalid/debian
Suites: trixie
Components: main
Signed-By: /etc/apt/keyrings/local.gpg"

# No entry for the release: nothing, and a failing status.
mk none
printf 'deb http://mirror.invalid/debian bullseye main\n' >"$tmp/none/list"
check none ""

[ $fail = 0 ] && echo "apt-suite-entry: all cases pass"
exit $fail
