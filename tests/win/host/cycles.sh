#!/usr/bin/env bash
# Install/Uninstall cycles of the option in one host process, with the host's resources
# sampled before the first cycle, after the warm-up, every 50 cycles and at the end. Fails when
# anything grew from the warm-up to the end by more than its bound.
# Usage: cycles.sh CYCLES WARMUP SETUP_EVERY wine-runner... calvaro.exe [emulator options]
#   Odd cycles install in simulation, even ones on the hardware path (the stand-in). Every
#   cycle shows the probe window through the host's menu; cycles 1 and 2, and those at or
#   just before a multiple of SETUP_EVERY, take probe 1234 into temperature control.
set -uo pipefail
cycles=$1 warmup=$2 every=$3
sample=${KVI_SAMPLE_EVERY:-50}
shift 3
here=$(cd "$(dirname "$0")/../../.." && pwd)
data=${KVI_WINEPREFIX:-$here/build/wineprefix}/drive_c/CvCalvaro/KVI

# The emulator's own arguments follow the executable; the runner comes before it.
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
  [[ ${args[i]} == *.exe ]] && break
done
runner=("${args[@]:0:i+1}")
options=("${args[@]:i+1}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script=$work/cycles.txt
out=$work/out.txt

{
  echo "# $cycles cycles, warm-up $warmup, setups every $every"
  echo "dump resources"
  for ((c = 1; c <= cycles; ++c)); do
    echo "# cycle $c"
    if ((c % 2)); then echo "install simulate"; else echo "install"; fi
    echo "expect-value 0"
    echo "wait-memo \"CAN Network Initialized, Calvaro node = \" 10000"
    case $((c % 4)) in
      1) echo "menu kvi" ;;
      2) echo "menu about"
         echo "wait-log \"Initializing KVI Option Version\" 5000" ;;
      3) echo "close-probe-window"
         echo "pump 50"
         echo "menu kvi" ;;
      0) echo "menu kvi"
         echo "press-continue" ;;  # a serial number is asked for
    esac
    if ((c <= 2 || c % every == 0 || c % every == every - 1)); then
      echo "type-serial 1234"
      echo "press-continue"
      echo "wait-memo \"Temperature control active.\" 40000"
      echo "pump 1500"  # a tick or so of monitoring
    fi
    echo "uninstall"
    echo "expect-value 1"
    echo "expect-no-menu kvi"
    echo "clear-log"  # the host's own log would grow with every cycle
    if ((c == warmup || c % sample == 0 || c == cycles)); then
      echo "pump 200"
      echo "dump resources"
    fi
  done
} >"$script"

mkdir -p "$data"
placed=0
if [ ! -f "$data/1234.cfg" ]; then
  cp "$here/examples/1234.cfg" "$data/" && placed=1
fi

start=$SECONDS
"${runner[@]}" --script "$script" --quiet "${options[@]}" >"$out" 2>&1
rc=$?
[ $placed = 1 ] && rm -f "$data/1234.cfg"
[ $rc = 77 ] && exit 77
grep -v '^resources:' "$out" | grep -v '^\(install\|uninstall\): Value' | tail -20
if [ $rc != 0 ]; then
  echo "cycles: the emulator ended with status $rc"
  exit 1
fi

# One line a sample: the cycle after which it was taken, then the fields.
mapfile -t samples < <(grep '^resources:' "$out")
marks=(0)
for ((c = 1; c <= cycles; ++c)); do
  ((c == warmup || c % sample == 0 || c == cycles)) && marks+=("$c")
done
if [ ${#samples[@]} != ${#marks[@]} ]; then
  echo "cycles: ${#samples[@]} resource samples, expected ${#marks[@]}"
  exit 1
fi
echo "cycles: $cycles in $((SECONDS - start)) s"
for ((k = 0; k < ${#samples[@]}; ++k)); do
  printf 'after %3d cycles: %s\n' "${marks[k]}" "${samples[k]#resources: }"
done

field() { sed -n "s/.* $2=\([0-9]*\).*/\1/p" <<<" ${1#resources:}"; }
base=${samples[1]}
last=${samples[${#samples[@]} - 1]}
# Growth allowed from the warm-up to the end, whatever the number of cycles (see
# docs/reliability.md): the heap within noise (a few hundred bytes either way from one
# sample to the next), committed memory within the heap's growth steps, no window, and a few
# GDI objects and handles for caches that fill on first use.
bounds=(private:1048576 committed:1048576 heap:4096 user:0 windows:0 gdi:4 gdiprobe:4
        handles:4 handleprobe:4)
fail=0
for b in "${bounds[@]}"; do
  name=${b%%:*} bound=${b#*:}
  from=$(field "$base" "$name") to=$(field "$last" "$name")
  growth=$((to - from))
  verdict=ok
  if ((growth > bound)); then verdict=FAILED; fail=1; fi
  printf '%-11s %12s -> %12s  growth %9d  bound %8d  %s\n' "$name" "$from" "$to" "$growth" \
    "$bound" "$verdict"
done
((fail)) && { echo "cycles: resources grew beyond their bounds"; exit 1; }
echo "cycles: passed: no growth beyond the bounds after $cycles cycles"
