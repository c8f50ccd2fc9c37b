#!/usr/bin/env bash
# Installs what the build, the tests and the demo need, from Debian's packages only.
# Idempotent: quiet and quick when everything is already present.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

pkgs=(build-essential cmake ninja-build googletest libgtest-dev clang clang-format clang-tidy
      mingw-w64 mingw-w64-tools g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
      wine wine64 libwine-dev xvfb x11-utils imagemagick librsvg2-bin xdotool binutils-mingw-w64
      msitools libinih-dev wixl libclang-rt-14-dev locales osslsigncode openssl
      prometheus prometheus-alertmanager prometheus-node-exporter)
for p in "${pkgs[@]}"; do have "$p" || need+=("$p"); done
i386=0
dpkg --print-foreign-architectures | grep -qx i386 || i386=1
have wine32:i386 || need+=("wine32:i386")

# 32-bit Windows programs need 32-bit Wine, and so a kernel that runs i386 programs. Where it runs
# none, a user-mode emulator registered with binfmt_misc runs them. Debian 12's qemu-i386 (7.2)
# kills 32-bit Wine at its first exception once a second thread exists; Debian 13's (10.0) does
# not, and is a static-pie binary that runs here as it is: only its package file is fetched (the
# suite is listed for that download alone), nothing from Debian 13 is installed.
QEMU_DIR=/usr/local/lib/kvi-qemu
QEMU_I386=$QEMU_DIR/qemu-i386
BINFMT_NAME=kvi-i386
i386_runs() { [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; }
register_emulator() {
  [ -d /proc/sys/fs/binfmt_misc ] || return 1
  [ -e /proc/sys/fs/binfmt_misc/register ] ||
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || return 1
  [ -e /proc/sys/fs/binfmt_misc/$BINFMT_NAME ] && echo -1 >/proc/sys/fs/binfmt_misc/$BINFMT_NAME
  # The i386 ELF header; flag F opens the interpreter now, so it works in any mount namespace.
  printf '%s' ":$BINFMT_NAME:M::"'\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$QEMU_I386:F" \
    >/proc/sys/fs/binfmt_misc/register
}
fetch_emulator() {
  local tmp rc
  tmp=$(mktemp -d)
  mkdir -p "$tmp/parts" "$tmp/x"
  chmod 755 "$tmp" # apt downloads as its own user
  "$(dirname "$0")/apt-suite-entry.sh" trixie >"$tmp/parts/trixie.sources" || {
    echo "setup: no Debian archive entry for this release in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list" >&2
    rm -rf "$tmp"
    return 1
  }
  local only_trixie=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$tmp/parts")
  apt-get update -qq "${only_trixie[@]}" &&
    (cd "$tmp" && apt-get download -qq "${only_trixie[@]}" qemu-user/trixie) &&
    dpkg -x "$tmp"/qemu-user_*.deb "$tmp/x" &&
    mkdir -p "$QEMU_DIR" && install -m 755 "$tmp/x/usr/bin/qemu-i386" "$QEMU_I386"
  rc=$?
  # Drop the suite's indexes again: apt sees only the machine's own sources.
  apt-get update -qq >/dev/null 2>&1 || true
  rm -rf "$tmp"
  return $rc
}
ensure_i386_programs() {
  i386_runs && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: 32-bit programs do not run here; run as root to set up the i386 emulator: $0" >&2
    return 1
  fi
  if [ ! -x "$QEMU_I386" ]; then
    echo "setup: fetching Debian 13's qemu-i386 into $QEMU_DIR (this kernel runs no 32-bit programs)"
    fetch_emulator || { echo "setup: could not fetch qemu-i386" >&2; return 1; }
  fi
  register_emulator || { echo "setup: could not register $QEMU_I386 with binfmt_misc" >&2; return 1; }
  if i386_runs; then
    echo "setup: 32-bit programs run through $QEMU_I386 (binfmt_misc entry $BINFMT_NAME)"
  else
    echo "setup: 32-bit Wine still does not run after registering $QEMU_I386" >&2
    return 1
  fi
}

# Without 32-bit programs the demo falls back to the 64-bit build, and the 32-bit tests skip
# (by hand) or fail (in CI): say so, but do not stop the rest.
i386_or_warn() {
  ensure_i386_programs ||
    echo "setup: WARNING: no 32-bit programs here: the demo uses the 64-bit build, the 32-bit tests cannot run" >&2
}

if [ ${#need[@]} -eq 0 ] && [ $i386 -eq 0 ]; then
  i386_or_warn
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages (${need[*]}); run as root: $0" >&2
  exit 1
fi
echo "setup: installing ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
[ $i386 -eq 0 ] || dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
i386_or_warn
echo "setup: done"
