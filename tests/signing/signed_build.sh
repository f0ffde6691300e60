#!/usr/bin/env bash
# The signed build's check, beside pe_image.py, which reads the programs; ./dev test and the demo call it.
#
#   signed_build.sh certificate DIR [--new]     a throwaway code-signing certificate in DIR (cert.pem,
#                                               key.pem encrypted with a random password in password.txt):
#                                               made anew with --new, else only when the one there
#                                               expires within a day
#   signed_build.sh verify CERT PROGRAM LABEL   prints PROGRAM's signer and verdict under LABEL; fails
#                                               unless exactly one signature verifies against CERT
#   signed_build.sh unpack-helper PROGRAM OUT   writes the removal helper that Uninstall.exe PROGRAM
#                                               carries to OUT, unpacked as the uninstaller unpacks it
#   signed_build.sh check SIGNED UNSIGNED CERT  the signed build in folder SIGNED: its Uninstall.exe, the
#                                               helper inside and its ulog.exe verify against CERT, carry
#                                               a right header checksum, and are, their signatures
#                                               removed, what their links wrote (SIGNED/unsigned/); its
#                                               helper is the unsigned build's (folder UNSIGNED) byte for
#                                               byte
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pe_image="$here/pe_image.py"
resource_ids="$here/../../src/product/resource_ids.h"

# A self-signed end-entity certificate for code signing, valid two days; the key never leaves DIR, whose
# files only the owner can read.
make_certificate() {
    local dir=$1 work
    mkdir -p "$(dirname "$dir")"
    work=$(mktemp -d "$dir.XXXXXX")
    if ! (
        umask 077
        openssl rand -hex 24 >"$work/password.txt"
        openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Kestrin Test Signing/O=Kestrin" \
            -addext "basicConstraints=critical,CA:FALSE" \
            -addext "extendedKeyUsage=critical,codeSigning" -addext "keyUsage=critical,digitalSignature" \
            -keyout "$work/key.pem" -passout "file:$work/password.txt" -out "$work/cert.pem"
    ) >"$work/openssl.log" 2>&1; then
        cat "$work/openssl.log" >&2
        rm -rf "$work"
        echo "signing: the throwaway certificate could not be made" >&2
        return 1
    fi
    rm -rf "$dir"
    mv "$work" "$dir"
}

certificate() {
    local dir=$1 new=${2:-}
    if [ "$new" = --new ] || ! openssl x509 -checkend 86400 -noout -in "$dir/cert.pem" >/dev/null 2>&1; then
        make_certificate "$dir"
    fi
}

verify() {
    local cert=$1 program=$2 label=$3 account rc=0
    account=$(osslsigncode verify -CAfile "$cert" -in "$program" 2>&1) || rc=$?
    printf '  %s: signer %s\n' "$label" "$(grep -m1 'Subject:' <<<"$account" | sed 's/^[[:space:]]*Subject: *//' || echo none)"
    printf '  %s: %s\n' "$label" "$(grep -m1 '^Signature verification:' <<<"$account" || echo 'Signature verification: failed')"
    if [ $rc = 0 ] && grep -q '^Signature verification: ok' <<<"$account" &&
        grep -q '^Number of verified signatures: 1$' <<<"$account"; then
        return 0
    fi
    sed 's/^/    /' <<<"$account"
    return 1
}

# The resource the uninstaller loads (its type and id from the resource-id header), bzip2-unpacked.
unpack_helper() {
    local type id
    type=$(awk '$1 == "#define" && $2 == "KS_REMOVAL_HELPER_TYPE" { print $3 }' "$resource_ids")
    id=$(awk '$1 == "#define" && $2 == "KS_REMOVAL_HELPER_ID" { print $3 }' "$resource_ids")
    python3 "$pe_image" unpack-resource "$1" "$type" "$id" "$2"
}

# The signing step keeps each link's output in unsigned/, and the uninstaller's link there is one with
# the signed helper inside, so every comparison is exact: no link writes its time, and the programs are
# stripped to whole file-alignment units, so a signature is appended without padding.
check() {
    local signed=$1 unsigned=$2 cert=$3 work program name label rc=0
    work=$(mktemp -d)
    unpack_helper "$signed/Uninstall.exe" "$work/removal_helper.exe" || { echo "signing: no helper unpacked from Uninstall.exe"; rc=1; }
    for program in "$signed/Uninstall.exe" "$work/removal_helper.exe" "$signed/ulog.exe"; do
        [ -f "$program" ] || { echo "signing: no $program"; rc=1; continue; }
        name=$(basename "$program")
        label=$name
        [ "$name" != removal_helper.exe ] || label="the helper in Uninstall.exe"
        verify "$cert" "$program" "$label" || { echo "signing: $label does not verify"; rc=1; }
        python3 "$pe_image" checksum "$program" || rc=1
        if ! osslsigncode remove-signature -in "$program" -out "$work/$name.removed" >"$work/$name.remove" 2>&1; then
            echo "signing: osslsigncode remove-signature $name failed:"
            sed 's/^/    /' "$work/$name.remove"
            rc=1
            continue
        fi
        python3 "$pe_image" same-apart-from "$work/$name.removed" "$signed/unsigned/$name" ||
            { echo "signing: $label without its signature is not what its link wrote"; rc=1; }
    done
    cmp "$signed/unsigned/removal_helper.exe" "$unsigned/removal_helper.exe" ||
        { echo "signing: the signed build's helper is not the unsigned build's"; rc=1; }
    rm -rf "$work"
    return $rc
}

usage() {
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

case "${1:-}:$#" in
    certificate:2 | certificate:3) certificate "$2" "${3:-}" ;;
    verify:4) verify "$2" "$3" "$4" ;;
    unpack-helper:3) unpack_helper "$2" "$3" ;;
    check:4) check "$2" "$3" "$4" ;;
    *) usage ;;
esac
