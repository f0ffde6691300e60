#!/usr/bin/env bash
# A signing command for KS_SIGN_COMMAND: signs in place the program named as its last argument with
# osslsigncode, given every other argument as signing options (a certificate and key with their
# password file, or a token's PKCS#11 module and key). The build adds the program's path; osslsigncode
# writes a new file, which takes the program's place only when it was written whole.
#
#   KS_SIGN_COMMAND="tests/signing/sign_in_place.sh -certs cert.pem -key key.pem -readpass password.txt"
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: sign_in_place.sh [osslsigncode sign options...] PROGRAM" >&2; exit 2; }
program=${*: -1}
options=("${@:1:$#-1}")
signed="$program.signed"
rm -f "$signed"
osslsigncode sign -h sha256 "${options[@]}" -in "$program" -out "$signed" </dev/null
mv "$signed" "$program"
