#!/usr/bin/env bash
# The installer under Wine, in a prefix of its own.
#   round-trip: an operator's settings file exists before the install; msiexec /i warns that
#     cancomm.dll is missing; the option is created by ProgID from a script host; kvicheck.exe
#     checks the data directory; msiexec /x; the registration and the program files are gone,
#     the data directories and the operator's files are still there.
#   upgrade: version N, then N+1 (new files, one product entry, registration intact, the
#     operator's KVI.ini untouched); then N again, which refuses with its message.
#   side-by-side: both bitnesses installed, one removed, the other still activates by ProgID
#     from its own cscript (needs 32-bit Wine; skipped where it cannot start).
#   same-registration: the keys the package writes are those that regsvr32 writes.
# Usage: installer.sh round-trip|upgrade|side-by-side|same-registration <package.msi> <bin dir> <prefix dir>
#        [<32-bit package.msi> <32-bit bin dir>]
set -uo pipefail
mode=$1
msi=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
bin=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$4"
export KVI_WINEPREFIX=$(cd "$4" && pwd)
export WINEPREFIX=$KVI_WINEPREFIX
run() { "$here/scripts/wine-run.sh" 64 "$@"; }
winpath() { echo "Z:${1//\//\\}"; }
# shellcheck source=/dev/null
. "$bin/../generated/kvi-ids.sh"
CLSID=$KVI_CLSID_OPTION
LIBID=$KVI_LIBID
IID=$KVI_IID_IOPTION
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
key_exists() { run reg query "$1" >/dev/null 2>&1; }
default_of() {
  run reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *[^ ].*REG_SZ    //p' | head -1
}
# The installed programs' entries named like ours.
product_entries() {
  run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | grep -c "DisplayName.*REG_SZ.*$1\$"
}
# An msiexec log, in whichever encoding Wine wrote it.
log_text() {
  if [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ]; then
    iconv -f UTF-16LE -t UTF-8 "$1"
  else
    cat "$1"
  fi
}
# A script host creating the option by ProgID: "PASS" from the calls, or the error it got.
option_script() {  # 32|64 cscript
  "$here/scripts/wine-run.sh" "$1" "$2" //nologo "$(winpath "$here/tests/win/OptionByName.vbs")" 2>&1 | tr -d '\r'
}
install() {  # package, log; msiexec's answer
  run msiexec /i "$(winpath "$1")" /qn /l*v "$(winpath "$2")"
}
finish() {
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  [ $failures -eq 0 ] && echo PASS
  exit $failures
}

[ -f "$msi" ] || { echo "FAIL: $msi is not built"; exit 1; }
# A prefix of its own, fresh every run, without the data directories a test prefix gets.
"$here/scripts/wine-prefix.sh" --fresh || { echo "FAIL: no Wine prefix at $WINEPREFIX"; exit 1; }
c=$WINEPREFIX/drive_c
rm -rf "$c/CvOrin" "$c/CvCalvaro" "$c/CvGlacera"
# The operator's own settings file, there before the install.
mkdir -p "$c/CvCalvaro/KVI"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
operator_ini=$work/operator.ini
printf '; the operator\x27s settings\r\nKVI SERIAL=4711\r\n' >"$operator_ini"
cp "$operator_ini" "$c/CvCalvaro/KVI/KVI.ini"
printf 'operator notes\r\n' >"$c/CvCalvaro/KVI/notes.txt"
installdir="$c/Program Files/Corvane/Kelvane Insert"
product='Kelvane Insert Option (64-bit)'

check_registration() {
  key_exists "HKCR\\CLSID\\$CLSID\\InprocServer32" || fail "CLSID key missing"
  [ "$(default_of "HKCR\\KVInsert.Option\\Clsid")" = "$CLSID" ] ||
    fail "ProgID KVInsert.Option does not name the CLSID"
  local server
  server=$(default_of "HKCR\\CLSID\\$CLSID\\InprocServer32")
  case $server in
    *\\KVInsert.dll | *\\KVINSE~1.DLL) ;;
    *) fail "InprocServer32 is '$server', not the installed KVInsert.dll" ;;
  esac
  [ "$(default_of "HKCR\\TypeLib\\$LIBID\\1.0\\409\\win64")" = 'C:\Program Files\Corvane\Kelvane Insert\KVInsert.dll' ] ||
    fail "type library path is '$(default_of "HKCR\\TypeLib\\$LIBID\\1.0\\409\\win64")'"
}
# The CAN library comes with the hardware; the stand-in takes its place beside the option.
activates() {
  cp "$bin/cancomm.dll" "$installdir/" || fail "cannot copy cancomm.dll into $installdir"
  option_script 64 'C:\windows\system32\cscript.exe' | grep -qx 'PASS' ||
    fail "the installed option could not be created by ProgID and called ($1)"
  rm -f "$installdir/cancomm.dll"
}
operator_kept() {
  cmp -s "$c/CvCalvaro/KVI/KVI.ini" "$operator_ini" ||
    fail "the operator's CvCalvaro\\KVI\\KVI.ini changed ($1)"
  [ -f "$c/CvCalvaro/KVI/notes.txt" ] || fail "the operator's notes.txt is gone ($1)"
}

case $mode in
round-trip)
  install "$msi" "$work/install.log"
  rc=$?
  [ $rc = 0 ] || fail "msiexec /i answered $rc"
  log_text "$work/install.log" | grep -q 'cancomm.dll, the CAN board library, was not found' ||
    fail "no warning about the missing cancomm.dll in the install log"
  [ -f "$installdir/KVInsert.dll" ] || fail "KVInsert.dll is not in $installdir"
  [ -f "$installdir/kvicheck.exe" ] || fail "kvicheck.exe is not beside KVInsert.dll"
  cmp -s "$installdir/THIRD-PARTY-NOTICES.txt" "$bin/THIRD-PARTY-NOTICES.txt" ||
    fail "THIRD-PARTY-NOTICES.txt is not beside KVInsert.dll"
  cmp -s "$installdir/Examples/1234.cfg" "$here/examples/1234.cfg" || fail "Examples\\1234.cfg missing"
  cmp -s "$installdir/Examples/KVI.ini" "$here/examples/KVI.ini" || fail "Examples\\KVI.ini missing"
  for f in kvi-alerts.yml prometheus.yml alertmanager.yml tests/kvi-alerts.test.yml; do
    cmp -s "$installdir/Examples/monitoring/$f" "$here/monitoring/$f" ||
      fail "Examples\\monitoring\\$f missing"
  done
  check_registration
  [ "$(product_entries "$product")" = 1 ] || fail "not one '$product' entry in the installed programs"
  for d in CvOrin CvGlacera; do
    cmp -s "$c/$d/KVI/KVI.ini" "$here/installer/KVI.ini" || fail "$d\\KVI\\KVI.ini is not the template"
  done
  operator_kept install
  # The data directory as installed passes the installed checker: no probe named without its file.
  out=$(run "$installdir/kvicheck.exe" 'C:\CvOrin\KVI' 2>&1)
  [ $? = 0 ] || fail "kvicheck.exe on C:\\CvOrin\\KVI: $out"
  # Without cancomm.dll the option cannot load: the module is not found.
  printf 'On Error Resume Next\r\nSet o = CreateObject("KVInsert.Option")\r\nWScript.Echo "error " & Err.Number\r\n' >"$work/create.vbs"
  out=$(run 'C:\windows\system32\cscript.exe' //nologo "$(winpath "$work/create.vbs")" 2>&1 | tr -d '\r')
  [ "$out" = "error 429" ] || fail "without cancomm.dll, CreateObject gave '$out', expected error 429"
  activates install

  run msiexec /x "$(winpath "$msi")" /qn
  rc=$?
  [ $rc = 0 ] || fail "msiexec /x answered $rc"
  [ -e "$installdir/KVInsert.dll" ] && fail "KVInsert.dll is still installed"
  [ -e "$installdir/kvicheck.exe" ] && fail "kvicheck.exe is still installed"
  [ -e "$installdir/THIRD-PARTY-NOTICES.txt" ] && fail "THIRD-PARTY-NOTICES.txt is still installed"
  key_exists "HKCR\\CLSID\\$CLSID" && fail "CLSID key still present after uninstall"
  key_exists "HKCR\\KVInsert.Option" && fail "ProgID key still present after uninstall"
  key_exists "HKCR\\TypeLib\\$LIBID\\1.0\\409\\win64" && fail "type library still registered after uninstall"
  key_exists "HKCR\\Interface\\$IID" && fail "IOption interface key still present after uninstall"
  for d in CvOrin CvCalvaro CvGlacera; do
    [ -f "$c/$d/KVI/KVI.ini" ] || fail "$d\\KVI\\KVI.ini is gone after uninstall"
  done
  operator_kept uninstall
  ;;
upgrade)
  # N+1: the same build with the next version, its DLL told apart by bytes appended after the
  # image (the loader ignores them).
  IFS=. read -r major minor build revision <<<"$KVI_VERSION"
  next=$major.$minor.$((build + 1)).${revision:-0}
  mkdir -p "$work/bin" "$work/generated"
  cp "$bin/../generated/kvi-ids.sh" "$work/generated/"
  cp "$bin/KVInsert.dll" "$bin/kvicheck.exe" "$bin/THIRD-PARTY-NOTICES.txt" "$work/bin/"
  printf 'KVInsert %s\n' "$next" >>"$work/bin/KVInsert.dll"
  "$here/scripts/build-installer.sh" 64 "$work/next.msi" "$work/bin/KVInsert.dll" "$next" >/dev/null ||
    { fail "cannot build version $next"; finish; }

  install "$msi" "$work/n.log" || fail "installing version $KVI_VERSION failed"
  cmp -s "$installdir/KVInsert.dll" "$bin/KVInsert.dll" || fail "version $KVI_VERSION's DLL not installed"
  install "$work/next.msi" "$work/next.log"
  rc=$?
  [ $rc = 0 ] || fail "msiexec /i of version $next answered $rc"
  cmp -s "$installdir/KVInsert.dll" "$work/bin/KVInsert.dll" || fail "version $next's DLL not installed"
  [ "$(product_entries "$product")" = 1 ] ||
    fail "$(product_entries "$product") '$product' entries after the upgrade, expected 1"
  check_registration
  operator_kept upgrade
  activates upgrade

  # The older package refuses (1603, which Wine's exit status truncates to 67) at its launch
  # condition, whose message says why (Wine logs no launch condition text when quiet).
  install "$msi" "$work/older.log"
  rc=$?
  [ $rc = 1603 ] || [ $rc = 67 ] || fail "the older package answered $rc, expected 1603"
  log_text "$work/older.log" | grep -q 'WIX_DOWNGRADE_DETECTED = {' ||
    fail "the older package did not detect the newer one"
  msiinfo export "$msi" LaunchCondition | grep -q $'^NOT WIX_DOWNGRADE_DETECTED\tA newer version of the Kelvane Insert option is already installed' ||
    fail "the refusal does not say that a newer version is installed"
  cmp -s "$installdir/KVInsert.dll" "$work/bin/KVInsert.dll" || fail "the refused install changed the DLL"
  [ "$(product_entries "$product")" = 1 ] || fail "the refused install left another entry"
  operator_kept "refused downgrade"

  run msiexec /x "$(winpath "$work/next.msi")" /qn || fail "removing version $next failed"
  [ "$(product_entries "$product")" = 0 ] || fail "an entry is left after uninstall"
  operator_kept uninstall
  ;;
side-by-side)
  msi32=$(cd "$(dirname "$5")" && pwd)/$(basename "$5")
  bin32=$(cd "$6" && pwd)
  if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    # In CI the 32-bit package must be tested: scripts/setup.sh provides 32-bit Wine.
    [ "${CI:-}" = true ] && { echo "FAIL: this machine cannot run 32-bit Wine"; exit 1; }
    echo "SKIPPED: this machine cannot run 32-bit Wine"
    exit 77
  fi
  [ -f "$msi32" ] || { echo "FAIL: $msi32 is not built"; exit 1; }
  installdir32="$c/Program Files (x86)/Corvane/Kelvane Insert"
  run32() { "$here/scripts/wine-run.sh" 32 "$@"; }
  install "$msi" "$work/64.log" || fail "installing the 64-bit package failed"
  run32 msiexec /i "$(winpath "$msi32")" /qn || fail "installing the 32-bit package failed"
  [ -f "$installdir/KVInsert.dll" ] || fail "64-bit KVInsert.dll missing"
  [ -f "$installdir32/KVInsert.dll" ] || fail "32-bit KVInsert.dll missing"
  cp "$bin/cancomm.dll" "$installdir/"
  cp "$bin32/cancomm.dll" "$installdir32/"
  cscript64() { option_script 64 'C:\windows\system32\cscript.exe' | grep -qx PASS; }
  cscript32() { option_script 32 'C:\windows\syswow64\cscript.exe' | grep -qx PASS; }
  cscript64 || fail "64-bit cscript cannot create the option with both installed"
  cscript32 || fail "32-bit cscript cannot create the option with both installed"
  # Remove the 32-bit package: the 64-bit one still activates, its type library still registered.
  run32 msiexec /x "$(winpath "$msi32")" /qn || fail "removing the 32-bit package failed"
  rm -f "$installdir32/cancomm.dll"
  cscript64 || fail "64-bit cscript cannot create the option after the 32-bit package was removed"
  check_registration
  cscript32 && fail "32-bit cscript still creates the removed 32-bit option"
  # And the other way round.
  run32 msiexec /i "$(winpath "$msi32")" /qn || fail "reinstalling the 32-bit package failed"
  cp "$bin32/cancomm.dll" "$installdir32/"
  run msiexec /x "$(winpath "$msi")" /qn || fail "removing the 64-bit package failed"
  rm -f "$installdir/cancomm.dll"
  cscript32 || fail "32-bit cscript cannot create the option after the 64-bit package was removed"
  [ -n "$(default_of "HKCR\\TypeLib\\$LIBID\\1.0\\409\\win32")" ] ||
    fail "the 32-bit type library registration went with the 64-bit package"
  run32 msiexec /x "$(winpath "$msi32")" /qn || fail "removing the 32-bit package failed"
  ;;
same-registration)
  # The package registers exactly what self-registration does: the option's keys exported after
  # an install, then, in the same prefix with the package removed, after regsvr32 of the same DLL
  # at the same path.
  keys=("HKCR\\CLSID\\$CLSID" "HKCR\\KVInsert.Option" "HKCR\\TypeLib\\$LIBID" "HKCR\\Interface\\$IID")
  export_keys() {  # into this file
    local k
    : >"$1"
    for k in "${keys[@]}"; do
      rm -f "$work/key.reg"
      if run reg export "$k" "$(winpath "$work/key.reg")" >/dev/null 2>&1; then
        log_text "$work/key.reg" | tr -d '\r' | grep -v 'Windows Registry Editor' >>"$1"
      else
        echo "(no $k)" >>"$1"
      fi
    done
  }
  install "$msi" "$work/install.log" || fail "msiexec /i failed"
  export_keys "$work/package.reg"
  run msiexec /x "$(winpath "$msi")" /qn || fail "msiexec /x failed"
  for k in "${keys[@]}"; do key_exists "$k" && fail "$k is still there after uninstall"; done
  mkdir -p "$installdir"
  cp "$bin/KVInsert.dll" "$bin/cancomm.dll" "$installdir/"
  run 'C:\windows\system32\regsvr32.exe' /s 'C:\Program Files\Corvane\Kelvane Insert\KVInsert.dll' ||
    fail "regsvr32 failed"
  export_keys "$work/self.reg"
  grep -q '^\[' "$work/self.reg" || fail "self-registration wrote none of the keys"
  diff -u --label self-registration --label package "$work/self.reg" "$work/package.reg" ||
    fail "the package's registration differs from self-registration (above)"
  ;;
*)
  echo "usage: $0 round-trip|upgrade|side-by-side|same-registration ..." >&2
  exit 2
  ;;
esac
finish
