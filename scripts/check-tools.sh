#!/usr/bin/env bash
# Checks, after scripts/setup.sh, that every program and file the build, the tests and the demo
# use is here and works, and that each comes from a package setup installs or the machine image
# has. A missing one is named with its package, so a new machine fails here and not half an hour
# later inside a test. Usage: check-tools.sh [BASE_PACKAGES_FILE]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-$here/../shared/tools/base-packages.txt}

# What | package | who uses it. A path is checked as a file; a name with command -v.
tools=(
  "cmake|cmake|the builds"
  "ninja|ninja-build|the builds"
  "g++|build-essential|the native build"
  "clang++|clang|the fuzz build"
  "clang-format|clang-format|make format-check"
  "clang-tidy|clang-tidy|make lint"
  "git|git|make format-check (the file list)"
  "localedef|libc-bin|the native tests' de_DE locale"
  "i686-w64-mingw32-g++-posix|g++-mingw-w64-i686-posix|the 32-bit build"
  "x86_64-w64-mingw32-g++-posix|g++-mingw-w64-x86-64-posix|the 64-bit build"
  "i686-w64-mingw32-widl|mingw-w64-tools|the type library"
  "x86_64-w64-mingw32-widl|mingw-w64-tools|the type library"
  "i686-w64-mingw32-windres|binutils-mingw-w64|the version resource"
  "x86_64-w64-mingw32-objdump|binutils-mingw-w64|the DLLs' import checks"
  "/usr/src/googletest/CMakeLists.txt|googletest|the Windows tests"
  "/usr/include/gtest/gtest.h|libgtest-dev|the native tests"
  "/usr/include/ini.h|libinih-dev|make bench"
  "/usr/lib/wine/wine64|wine64|64-bit Wine"
  "/usr/lib/wine/wine|wine32:i386|32-bit Wine"
  "wineserver|wine|the Wine tests and the demo"
  "Xvfb|xvfb|the Wine tests and the demo"
  "xdpyinfo|x11-utils|the demo (is the display usable)"
  "import|imagemagick|screenshots"
  "rsvg-convert|librsvg2-bin|the demo (record.svg to PNG)"
  "wixl|wixl|the MSI packages"
  "msiinfo|msitools|the installer test"
  "msibuild|msitools|the MSI packages"
  "iconv|libc-bin|the installer test"
  "pgrep|procps|make bench"
  "perl|perl|the type library's time stamp"
  "osslsigncode|osslsigncode|signing the release and its test"
  "openssl|openssl|the signing test's throwaway certificates"
  "sha256sum|coreutils|the release's checksums"
  "convert|imagemagick|the window tests' pixel checks"
  "mountpoint|util-linux|the full-disk record test"
  "promtool|prometheus|the alert rules' tests, the metrics file's check, the back-fill"
  "prometheus|prometheus|the end-to-end monitoring test and the back-fill test"
  "amtool|prometheus-alertmanager|the Alertmanager configuration's check"
  "prometheus-alertmanager|prometheus-alertmanager|the end-to-end monitoring test"
  "prometheus-node-exporter|prometheus-node-exporter|the end-to-end monitoring test"
)

fail=0
missing() { echo "check-tools: MISSING: $1 (package $2, for $3)" >&2; fail=1; }
for row in "${tools[@]}"; do
  IFS='|' read -r what pkg why <<<"$row"
  if [ "${what#/}" != "$what" ]; then
    [ -e "$what" ] || missing "$what" "$pkg" "$why"
  else
    command -v "$what" >/dev/null || missing "$what" "$pkg" "$why"
  fi
  # The package must be one that setup installs or one the image has; a tool that is here only
  # because of earlier work on this machine would otherwise pass here and fail on a new one.
  if ! grep -qw -- "${pkg%%:*}" "$here/scripts/setup.sh" &&
     { [ ! -r "$base" ] || ! grep -qx -- "$pkg" "$base"; }; then
    echo "check-tools: $pkg (for $what) is neither installed by scripts/setup.sh nor in the machine image" >&2
    fail=1
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Turning SVG into PNG: text and a dashed line, as the record's picture has, must come out drawn.
cat >"$tmp/t.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40" font-family="DejaVu Sans">
<rect width="120" height="40" fill="#ffffff"/>
<line x1="0" y1="35" x2="120" y2="35" stroke="#c0392b" stroke-width="2" stroke-dasharray="6 4"/>
<text x="4" y="22" font-size="16" fill="#000000">KVI 4.2 K</text></svg>
SVG
if command -v rsvg-convert >/dev/null; then
  if ! rsvg-convert -o "$tmp/t.png" "$tmp/t.svg" 2>"$tmp/err"; then
    echo "check-tools: rsvg-convert cannot render SVG: $(head -1 "$tmp/err")" >&2
    fail=1
  elif command -v convert >/dev/null; then
    # Dark pixels where the text is, red ones on the dashed line, white between its dashes.
    dark=$(convert "$tmp/t.png" -crop 110x20+2+4 +repage -colorspace gray -threshold 50% \
      -format '%[fx:int(w*h*(1-mean)+0.5)]' info: 2>/dev/null)
    line=$(convert "$tmp/t.png" -crop 120x1+0+34 +repage -channel G -separate -threshold 50% \
      -format '%[fx:int(100*mean+0.5)]' info: 2>/dev/null)
    if [ "${dark:-0}" -lt 20 ]; then
      echo "check-tools: rsvg-convert drew no text (is a font installed? fonts-dejavu-core)" >&2
      fail=1
    fi
    # With a 6-4 dash, about 40 % of the line's pixels stay white (green channel high).
    if [ -z "$line" ] || [ "$line" -lt 30 ] || [ "$line" -gt 60 ]; then
      echo "check-tools: rsvg-convert drew the dashed line wrong (white share ${line:-none} %, want about 40 %)" >&2
      fail=1
    fi
  fi
fi

# A screenshot of a private display, as the demo and the window tests take them.
if command -v Xvfb >/dev/null && command -v import >/dev/null; then
  if ! KVI_FORCE_XVFB=1 "$here/scripts/with-xvfb.sh" bash -c \
       'xdpyinfo >/dev/null && import -window root "$0"' "$tmp/shot.png" 2>"$tmp/err" ||
     [ ! -s "$tmp/shot.png" ]; then
    echo "check-tools: no screenshot of a private Xvfb display: $(head -1 "$tmp/err")" >&2
    fail=1
  fi
fi

# Wine starts (the prefix is made later, by the tests).
for loader in /usr/lib/wine/wine64 /usr/lib/wine/wine; do
  if [ -x "$loader" ] && ! "$loader" --version >/dev/null 2>&1; then
    echo "check-tools: $loader does not run (32-bit: is the i386 emulator registered? scripts/setup.sh as root)" >&2
    fail=1
  fi
done

if [ $fail = 0 ]; then
  echo "check-tools: all ${#tools[@]} tools present, SVG to PNG and a screenshot work"
fi
exit $fail
