#!/usr/bin/env bash
# Authenticode-signs files in place (SHA-256) with osslsigncode:
#   SIGN_PFX=cert.pfx SIGN_PASS_FILE=password.txt [SIGN_TIMESTAMP_URL=url] sign.sh FILE...
# The password is read from its file by osslsigncode itself, so it appears on no command line
# and in no log. A timestamp server is asked only when SIGN_TIMESTAMP_URL names one.
# Any failure stops with the file and osslsigncode's reason; the file is then left unsigned.
set -euo pipefail
die() { echo "sign: $*" >&2; exit 1; }
[ $# -gt 0 ] || die "usage: SIGN_PFX=cert.pfx SIGN_PASS_FILE=password.txt $0 FILE..."
[ -n "${SIGN_PFX:-}" ] || die "SIGN_PFX names no certificate"
[ -r "$SIGN_PFX" ] || die "the certificate $SIGN_PFX cannot be read"
command -v osslsigncode >/dev/null || die "osslsigncode is missing (run scripts/setup.sh)"
args=(-pkcs12 "$SIGN_PFX" -h sha256 -n "Kelvane Insert Option")
if [ -n "${SIGN_PASS_FILE:-}" ]; then
  [ -r "$SIGN_PASS_FILE" ] || die "the password file $SIGN_PASS_FILE cannot be read"
  args+=(-readpass "$SIGN_PASS_FILE")
fi
[ -z "${SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$SIGN_TIMESTAMP_URL")
log=$(mktemp)
trap 'rm -f "$log" "${signed:-}"' EXIT
for f in "$@"; do
  [ -f "$f" ] || die "$f does not exist"
  signed=$f.signing
  rm -f "$signed"
  if ! osslsigncode sign "${args[@]}" -in "$f" -out "$signed" >"$log" 2>&1; then
    reason=$(grep -v '^\s*$' "$log" | grep -v -i '^Succeeded' | head -5)
    die "cannot sign $f: ${reason:-osslsigncode failed}"
  fi
  mv "$signed" "$f"
done
