#!/usr/bin/env bash
# The signing path with a throwaway CA made here (no key is kept): a build's DLL and MSI signed by
# scripts/sign.sh pass osslsigncode verify against that CA; one changed byte fails it; a wrong
# password or a missing certificate stops with the reason, never showing the password. A release
# signed so passes the integrator's check against this build (scripts/check-release.sh), and
# fails it with one byte changed.
#   signing.sh <KVInsert.dll> <package.msi>
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
dll=$(readlink -f "$1")
msi=$(readlink -f "$2")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for t in openssl osslsigncode; do
  command -v $t >/dev/null || { echo "FAIL: $t is missing (run scripts/setup.sh)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The CA, and a code-signing certificate that it issues, in a PFX with a password file.
password="pw-$RANDOM-$RANDOM-not-to-be-shown"
printf '%s\n' "$password" >pass.txt
{
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=Kelvane Test CA" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign &&
    openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
      -subj "/CN=Kelvane Test Signer" &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >ext.cnf &&
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
      -extfile ext.cnf -out signer.pem &&
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.pfx \
      -passout file:pass.txt
} >openssl.log 2>&1 || { cat openssl.log; echo "FAIL: cannot make the test certificates"; exit 1; }
rm -f ca.key signer.key

sign() { SIGN_PFX=$1 SIGN_PASS_FILE=$2 "$here/scripts/sign.sh" "${@:3}" 2>&1; }
verify() { osslsigncode verify -CAfile ca.pem -in "$1" >verify.log 2>&1; }
flip_byte() {  # file, offset
  local b
  b=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $(((b + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

cp "$dll" KVInsert.dll
cp "$msi" package.msi
out=$(sign signer.pfx pass.txt KVInsert.dll package.msi) || fail "signing failed: $out"
grep -qF "$password" <<<"$out" && fail "the signing output shows the password"
for f in KVInsert.dll package.msi; do
  verify $f || { cat verify.log; fail "$f: a fresh signature does not verify"; continue; }
  grep -q 'Kelvane Test Signer' verify.log || fail "$f: verify does not name the signer"
  # One byte changed inside the signed content (the code of the DLL, the cabinet of the MSI).
  cp $f tampered-$f
  size=$(stat -c %s $f)
  if [ $f = KVInsert.dll ]; then offset=$((size / 8)); else offset=$((size / 2)); fi
  flip_byte tampered-$f $offset
  cmp -s $f tampered-$f && fail "$f: the byte was not changed"
  verify tampered-$f && fail "$f: verification passes with byte $offset changed"
done
cmp -s "$dll" KVInsert.dll && fail "the DLL is unchanged after signing"

# A configured certificate that fails stops with its reason and leaves the file as it was.
printf 'wrong\n' >wrong.txt
cases=(
  "signer.pfx|wrong.txt|cannot sign"
  "missing.pfx|pass.txt|cannot be read"
  "signer.pfx|missing.txt|cannot be read"
)
for c in "${cases[@]}"; do
  IFS='|' read -r pfx pass reason <<<"$c"
  cp "$dll" unsigned.dll
  out=$(sign $pfx $pass unsigned.dll)
  [ $? -ne 0 ] || fail "$pfx with $pass: signing did not stop"
  grep -q "^sign: .*$reason" <<<"$out" || fail "$pfx with $pass: the reason is not given: $out"
  grep -qF "$password" <<<"$out" && fail "$pfx with $pass: the output shows the password"
  cmp -s "$dll" unsigned.dll || fail "$pfx with $pass: the file was changed"
done
# A signed release of this bitness, as scripts/release.sh makes it, checked as an integrator would.
bin=$(dirname "$dll")
bits=${msi##*-win}
bits=${bits%.msi}
rel=release/win$bits
mkdir -p $rel
cp "$bin/KVInsert.dll" "$bin/kvicheck.exe" "$bin/THIRD-PARTY-NOTICES.txt" $rel/
sign signer.pfx pass.txt $rel/KVInsert.dll $rel/kvicheck.exe >/dev/null || fail "cannot sign the release's programs"
KVI_IDS=$bin/../generated/kvi-ids.sh "$here/scripts/build-installer.sh" $bits "$rel/$(basename "$msi")" \
  $rel/KVInsert.dll >/dev/null || fail "cannot build the release's package"
sign signer.pfx pass.txt "$rel/$(basename "$msi")" >/dev/null || fail "cannot sign the release's package"
out=$("$here/scripts/check-release.sh" release ca.pem 2>&1) || fail "the signed release does not check: $out"
[ "$(grep -c '^ok .*(signed, identical)' <<<"$out")" = 3 ] || fail "not all three signed files checked: $out"
flip_byte $rel/KVInsert.dll 4096
out=$("$here/scripts/check-release.sh" release ca.pem 2>&1) && fail "a changed release passes the check"
grep -q "^FAILS .*KVInsert.dll" <<<"$out" || fail "the check does not name the changed DLL: $out"

[ $failures -eq 0 ] && echo PASS
exit $failures
