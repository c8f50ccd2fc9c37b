#!/usr/bin/env bash
# The licence texts of what the shipped programs link from outside this project, derived from
# their link maps (ld -Map) and the toolchain's Debian packages:
#   third-party-notices.sh OUT.txt BUILD_DIR MAP...   write the notices
#   third-party-notices.sh --check BUILD_DIR MAP...   only check that every linked file has one
# A linked file is ours when its path is relative or inside BUILD_DIR; every other must be named
# in installer/third-party.txt, else this stops with its name.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
table=${KVI_NOTICE_TABLE:-$here/installer/third-party.txt}
out=$1
build=$(cd "$2" && pwd)
shift 2
die() { echo "third-party-notices: $*" >&2; exit 1; }
[ $# -gt 0 ] || die "no link map given"

# What the link used: archive members pulled in, and objects loaded whole.
linked() {
  local map
  for map in "$@"; do
    [ -f "$map" ] || die "$map is missing (the link writes it)"
    sed -n -E 's/^([^ (]+\.a)\(.*/\1/p; s/^LOAD ([^ ]+\.o)$/\1/p' "$map"
  done | sort -u
}
# file name -> group, from the table's lines under each [group].
declare -A group_for
group=
while read -r first rest; do
  case $first in
    '' | '#'*) ;;
    '['*) group=${first#[}; group=${group%]} ;;
    licence) ;;
    *) for name in $first $rest; do group_for[$name]=$group; done ;;
  esac
done <"$table"

declare -A files_in
unknown=0
while read -r path; do
  case $path in /*) ;; *) continue ;; esac
  real=$(readlink -m "$path")
  case $real in "$build"/*) continue ;; esac
  name=$(basename "$real")
  g=${group_for[$name]:-}
  if [ -z "$g" ]; then
    echo "third-party-notices: $real is linked but has no notice in installer/third-party.txt" >&2
    unknown=1
    continue
  fi
  files_in[$g]+="$real "
done < <(linked "$@")
[ $unknown -eq 0 ] || exit 1
[ "$out" = --check ] && exit 0
[ ${#files_in[@]} -gt 0 ] || die "the link maps name no third-party file"

command -v dpkg-query >/dev/null || die "dpkg-query is missing: the licence texts come from the toolchain's Debian packages"
owner() { dpkg -S "$1" 2>/dev/null | head -1 | cut -d: -f1; }
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
{
  echo "THIRD-PARTY NOTICES"
  echo
  echo "KVInsert.dll and kvicheck.exe contain, linked statically, the following parts of the"
  echo "mingw-w64 toolchain they were built with. Their copyright and licence texts follow, as"
  echo "the toolchain's Debian packages give them."
  declare -A pkgs_done=() lic_done=()
  texts=()
  n=0
  group=
  heading=
  licences=
  emit_group() {
    [ -n "$group" ] && [ -n "${files_in[$group]:-}" ] || return 0
    n=$((n + 1))
    echo
    echo "$n. $heading"
    local f p pkgs=()
    for f in ${files_in[$group]}; do
      echo "   linked: $(basename "$f")"
      p=$(owner "$f")
      [ -n "$p" ] || die "no installed package owns $f"
      [[ " ${pkgs[*]} " == *" $p "* ]] || pkgs+=("$p")
    done
    for p in "${pkgs[@]}"; do
      # Packages of one source share one copyright file (symbolic links to it).
      c=$(readlink -f "/usr/share/doc/$p/copyright") || true
      [ -f "$c" ] || die "/usr/share/doc/$p/copyright is missing"
      d=$(basename "$(dirname "$c")")
      echo "   from the package $p $(dpkg-query -W -f='${Version}' "$p" 2>/dev/null | head -1):"
      echo "   copyright text below, under \"$d\""
      [ -n "${pkgs_done[$c]:-}" ] || { pkgs_done[$c]=1; texts+=("$c"); }
    done
    for l in $licences; do
      echo "   licence text: $l, below"
      [ -f "/usr/share/common-licenses/$l" ] || die "/usr/share/common-licenses/$l is missing"
      [ -n "${lic_done[$l]:-}" ] || { lic_done[$l]=1; texts+=("/usr/share/common-licenses/$l"); }
    done
  }
  while IFS= read -r line; do
    read -r first rest <<<"$line" || true
    case $first in
      '' | '#'*) ;;
      '['*) emit_group; group=${first#[}; group=${group%]}; heading=$rest; licences= ;;
      licence) licences+="$rest " ;;
    esac
  done <"$table"
  emit_group
  for t in "${texts[@]}"; do
    echo
    echo "========================================================================"
    case $t in /usr/share/common-licenses/*) basename "$t" ;; *) basename "$(dirname "$t")" ;; esac
    echo "========================================================================"
    cat "$t"
  done
} >"$tmp"
# Windows line ends: the file is read on the instrument PC.
sed 's/\r*$/\r/' "$tmp" >"$out"
