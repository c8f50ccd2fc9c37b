#!/usr/bin/env bash
# Installs what the build, the tests and the demo need, from Debian's packages only.
# Idempotent: quiet and quick when everything is already present.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

pkgs=(build-essential cmake ninja-build googletest libgtest-dev clang clang-format clang-tidy
      mingw-w64 mingw-w64-tools g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
      wine wine64 libwine-dev xvfb x11-utils imagemagick xdotool binutils-mingw-w64 msitools
      libinih-dev wixl libclang-rt-14-dev)
for p in "${pkgs[@]}"; do have "$p" || need+=("$p"); done
i386=0
dpkg --print-foreign-architectures | grep -qx i386 || i386=1
have wine32:i386 || need+=("wine32:i386")

if [ ${#need[@]} -eq 0 ] && [ $i386 -eq 0 ]; then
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
echo "setup: done"
