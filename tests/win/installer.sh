#!/usr/bin/env bash
# The installer's round trip under Wine, in a prefix of its own: an operator's settings file
# exists before the install; msiexec /i; the option is created by ProgID from a script host;
# msiexec /x; the registration and the program file are gone, the data directories and the
# operator's files are still there.
# The 32-bit package is checked with the 32-bit tools, which see the 32-bit registry view.
# Usage: installer.sh 32|64 <package.msi> <bin dir with cancomm.dll> <prefix dir>
set -uo pipefail
bits=$1
msi=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
bin=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$4"
export KVI_WINEPREFIX=$(cd "$4" && pwd)
export WINEPREFIX=$KVI_WINEPREFIX
run() { "$here/scripts/wine-run.sh" "$bits" "$@"; }
winpath() { echo "Z:${1//\//\\}"; }

CLSID='{54525371-E1E5-4D5E-B2FB-AAE75C7244AF}'
LIBID='{ADD99238-CF18-4263-A640-40EDA2C9F9F7}'
IID='{18E17121-FA56-471A-9CA2-D0812F3181E6}'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
key_exists() { run reg query "$1" >/dev/null 2>&1; }
default_of() {
  run reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *[^ ].*REG_SZ    //p' | head -1
}

[ -f "$msi" ] || { echo "FAIL: $msi is not built"; exit 1; }
# A prefix of its own, fresh every run, without the data directories a test prefix gets.
"$here/scripts/wine-prefix.sh" --fresh || { echo "FAIL: no Wine prefix at $WINEPREFIX"; exit 1; }
c=$WINEPREFIX/drive_c
rm -rf "$c/CvOrin" "$c/CvCalvaro" "$c/CvGlacera"
# The operator's own settings file, there before the install.
mkdir -p "$c/CvCalvaro/KVI"
operator_ini=$(mktemp)
trap 'rm -f "$operator_ini"' EXIT
printf '; the operator\x27s settings\r\nKVI SERIAL=4711\r\n' >"$operator_ini"
cp "$operator_ini" "$c/CvCalvaro/KVI/KVI.ini"
printf 'operator notes\r\n' >"$c/CvCalvaro/KVI/notes.txt"

run msiexec /i "$(winpath "$msi")" /qn
rc=$?
[ $rc = 0 ] || fail "msiexec /i answered $rc"

programs='Program Files'
[ "$bits" = 32 ] && programs='Program Files (x86)'
installdir="$c/$programs/Corvane/Kelvane Insert"
[ -f "$installdir/KVInsert.dll" ] || fail "KVInsert.dll is not in $installdir"
key_exists "HKCR\\CLSID\\$CLSID\\InprocServer32" || fail "CLSID key missing after install"
[ "$(default_of "HKCR\\KVInsert.Option\\Clsid")" = "$CLSID" ] ||
  fail "ProgID KVInsert.Option does not name the CLSID"
server=$(default_of "HKCR\\CLSID\\$CLSID\\InprocServer32")
case $server in
  *\\KVInsert.dll | *\\KVINSE~1.DLL) ;;
  *) fail "InprocServer32 is '$server', not the installed KVInsert.dll" ;;
esac
tlb=$(default_of "HKCR\\TypeLib\\$LIBID\\1.0\\0\\win$bits")
[ "$tlb" = "C:\\$programs\\Corvane\\Kelvane Insert\\KVInsert.dll" ] ||
  fail "type library path is '$tlb'"
for d in CvOrin CvGlacera; do
  cmp -s "$c/$d/KVI/KVI.ini" "$here/examples/KVI.ini" || fail "$d\\KVI\\KVI.ini is not the example"
done
cmp -s "$c/CvCalvaro/KVI/KVI.ini" "$operator_ini" ||
  fail "the operator's CvCalvaro\\KVI\\KVI.ini was overwritten at install"

# The CAN library comes with the hardware; the stand-in takes its place beside the option.
cp "$bin/cancomm.dll" "$installdir/" || fail "cannot copy cancomm.dll into $installdir"
run 'C:\windows\system32\cscript.exe' //nologo "$(winpath "$here/tests/win/OptionByName.vbs")" ||
  fail "the installed option could not be created by ProgID and called"
rm -f "$installdir/cancomm.dll"

run msiexec /x "$(winpath "$msi")" /qn
rc=$?
[ $rc = 0 ] || fail "msiexec /x answered $rc"

[ -e "$installdir/KVInsert.dll" ] && fail "KVInsert.dll is still installed"
key_exists "HKCR\\CLSID\\$CLSID" && fail "CLSID key still present after uninstall"
key_exists "HKCR\\KVInsert.Option" && fail "ProgID key still present after uninstall"
key_exists "HKCR\\TypeLib\\$LIBID" && fail "type library still registered after uninstall"
key_exists "HKCR\\Interface\\$IID" && fail "IOption interface key still present after uninstall"
for d in CvOrin CvCalvaro CvGlacera; do
  [ -f "$c/$d/KVI/KVI.ini" ] || fail "$d\\KVI\\KVI.ini is gone after uninstall"
done
cmp -s "$c/CvCalvaro/KVI/KVI.ini" "$operator_ini" ||
  fail "the operator's CvCalvaro\\KVI\\KVI.ini changed at uninstall"
[ -f "$c/CvCalvaro/KVI/notes.txt" ] || fail "the operator's notes.txt is gone after uninstall"

WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
[ $failures -eq 0 ] && echo PASS
exit $failures
