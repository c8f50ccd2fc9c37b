#!/usr/bin/env bash
# Registers or unregisters KVInsert.dll with Wine's own regsvr32 and checks the registry with
# Wine's reg.exe: exactly the keys of the option server after registration, none after.
# A 32-bit build is registered and checked by the 32-bit tools, which see the 32-bit registry
# view (C:\windows\system32 is the 32-bit folder for a 32-bit process).
# Usage: registration.sh 32|64 register|unregister|spaced-path <bin dir>
set -uo pipefail
bits=$1
mode=$2
bin=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
run() { "$here/scripts/wine-run.sh" "$bits" "$@"; }
winpath() { echo "Z:${1//\//\\}"; }

# shellcheck source=/dev/null
. "$bin/../generated/kvi-ids.sh"
CLSID=$KVI_CLSID_OPTION
LIBID=$KVI_LIBID
IID=$KVI_IID_IOPTION
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Default value (name empty) or named value of a key, as reg query prints it.
value_of() {
  local key=$1 name=$2 out
  if [ -z "$name" ]; then out=$(run reg query "$key" /ve 2>/dev/null | tr -d '\r')
  else out=$(run reg query "$key" /v "$name" 2>/dev/null | tr -d '\r'); fi
  echo "$out" | sed -n 's/^ *[^ ].*REG_SZ    //p' | head -1
}
expect() {
  local got
  got=$(value_of "$1" "$2")
  [ "$got" = "$3" ] || fail "$1 [${2:-default}] = '$got', expected '$3'"
}
key_exists() { run reg query "$1" >/dev/null 2>&1; }

regsvr() { run 'C:\windows\system32\regsvr32.exe' /s "$@"; }

check_registered() {
  local dllpath=$1
  expect "HKCR\\CLSID\\$CLSID" "" "Option Object"
  expect "HKCR\\CLSID\\$CLSID\\InprocServer32" "" "$dllpath"
  expect "HKCR\\CLSID\\$CLSID\\InprocServer32" ThreadingModel "Apartment"
  expect "HKCR\\CLSID\\$CLSID\\ProgID" "" "KVInsert.Option"
  expect "HKCR\\CLSID\\$CLSID\\Version" "" "1.0"
  expect "HKCR\\CLSID\\$CLSID\\TypeLib" "" "$LIBID"
  expect "HKCR\\KVInsert.Option" "" "Option Object"
  expect "HKCR\\KVInsert.Option\\Clsid" "" "$CLSID"
  expect "HKCR\\TypeLib\\$LIBID\\1.0" "" "OstrelOption Library"
  expect "HKCR\\TypeLib\\$LIBID\\1.0\\409\\win$bits" "" "$dllpath"
  # Nothing else below the CLSID key: its sub-keys are exactly these.
  local subkeys
  subkeys=$(run reg query "HKCR\\CLSID\\$CLSID" 2>/dev/null | tr -d '\r' |
            sed -n "s/^HKEY_CLASSES_ROOT\\\\CLSID\\\\$CLSID\\\\//p" | sort | tr '\n' ' ')
  [ "$subkeys" = "InprocServer32 ProgID TypeLib Version " ] ||
    fail "CLSID sub-keys are '$subkeys'"
  subkeys=$(run reg query "HKCR\\KVInsert.Option" 2>/dev/null | tr -d '\r' |
            sed -n "s/^HKEY_CLASSES_ROOT\\\\KVInsert.Option\\\\//p" | sort | tr '\n' ' ')
  [ "$subkeys" = "Clsid " ] || fail "ProgID sub-keys are '$subkeys'"
}

check_unregistered() {
  key_exists "HKCR\\CLSID\\$CLSID" && fail "CLSID key still present"
  key_exists "HKCR\\KVInsert.Option" && fail "ProgID key still present"
  key_exists "HKCR\\TypeLib\\$LIBID" && fail "type library still registered"
  key_exists "HKCR\\Interface\\$IID" && fail "IOption interface key still present"
}

case $mode in
  register)
    regsvr "$(winpath "$bin/KVInsert.dll")" || fail "regsvr32 answered $?"
    check_registered "$(winpath "$bin/KVInsert.dll")"
    ;;
  unregister)
    regsvr /u "$(winpath "$bin/KVInsert.dll")" || fail "regsvr32 /u answered $?"
    check_unregistered
    # A second unregistration finds nothing to remove and still succeeds.
    regsvr /u "$(winpath "$bin/KVInsert.dll")" || fail "second regsvr32 /u answered $?"
    ;;
  spaced-path)
    # A library path with a blank is registered in its short form.
    dir="$bin/../option with space"
    rm -rf "$dir" && mkdir -p "$dir" && cp "$bin"/*.dll "$dir"/
    dir=$(cd "$dir" && pwd)
    regsvr "$(winpath "$dir/KVInsert.dll")" || fail "regsvr32 answered $?"
    got=$(value_of "HKCR\\CLSID\\$CLSID\\InprocServer32" "")
    case $got in
      *" "* | "") fail "InprocServer32 = '$got', expected a short path without blanks" ;;
    esac
    # COM loads the server through that short path.
    run 'C:\windows\system32\cscript.exe' //nologo "$(winpath "$here/tests/win/OptionByName.vbs")" ||
      fail "the option could not be created through '$got'"
    regsvr /u "$(winpath "$dir/KVInsert.dll")" || fail "regsvr32 /u answered $?"
    check_unregistered
    rm -rf "$dir"
    ;;
  *) echo "usage: $0 32|64 register|unregister|spaced-path <bin dir>"; exit 2 ;;
esac
[ $failures -eq 0 ] && echo PASS
exit $failures
