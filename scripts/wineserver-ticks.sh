# Sourced by the benchmarks: wineserver_ticks prints the CPU time (user + system, in clock
# ticks) of the wineserver of $WINEPREFIX, or 0 while none runs.
# The wineserver of a prefix: its working directory is named by the prefix's device and inode.
wineserver_ticks() {
  local p server_dir
  server_dir=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
  for p in $(pgrep -x wineserver64; pgrep -x wineserver); do
    case $(readlink "/proc/$p/cwd" 2>/dev/null) in
      */"$server_dir") awk '{ print $14 + $15 }' "/proc/$p/stat"; return ;;
    esac
  done
  echo 0
}
