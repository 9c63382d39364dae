#!/usr/bin/env bash
# Signs Windows programs and libraries (Authenticode, SHA-256) with
# osslsigncode, when the maintainer gives a key:
#
#   WINDOWS_SIGN_PKCS12=key.p12 WINDOWS_SIGN_PASSWORD_FILE=password.txt \
#   [WINDOWS_SIGN_TIMESTAMP_URL=http://timestamp.example/] \
#       tools/windows/sign.sh FILE...     signs each FILE in place
#       tools/windows/sign.sh --check     says in one line whether the build
#                                         will be signed; fails when the key
#                                         cannot be read
#
# Without a time-stamp server the signature's signing time is
# SOURCE_DATE_EPOCH, so that the same files signed with the same (RSA) key
# give the same bytes.  The key and its password are only ever read from
# their files by osslsigncode: neither appears on a command line or in a
# log.  A file whose signing fails is left as it was and the script fails.
set -euo pipefail
umask 077

key=${WINDOWS_SIGN_PKCS12:-}
password=${WINDOWS_SIGN_PASSWORD_FILE:-}
timestamp=${WINDOWS_SIGN_TIMESTAMP_URL:-}
say() { echo "sign: $*"; }
fail() { echo "sign: $*" >&2; exit 1; }

if [ -z "$key" ] && [ -z "$password" ]; then
    if [ "${1:-}" = --check ]; then
        say "no key given (WINDOWS_SIGN_PKCS12, WINDOWS_SIGN_PASSWORD_FILE): the Windows files are not signed"
        exit 0
    fi
    fail "no key given: set WINDOWS_SIGN_PKCS12 and WINDOWS_SIGN_PASSWORD_FILE"
fi
[ -n "$key" ] || fail "WINDOWS_SIGN_PASSWORD_FILE is set but WINDOWS_SIGN_PKCS12 is not: both or neither"
[ -n "$password" ] || fail "WINDOWS_SIGN_PKCS12 is set but WINDOWS_SIGN_PASSWORD_FILE is not: both or neither"
[ -r "$key" ] || fail "cannot read the key file WINDOWS_SIGN_PKCS12=$key"
[ -r "$password" ] || fail "cannot read the password file WINDOWS_SIGN_PASSWORD_FILE=$password"
command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (make windows-deps installs it)"
command -v openssl >/dev/null || fail "openssl is not installed (make windows-deps installs it)"

# The password opens the key: checked before anything is built (--check)
# and before the first file is signed, so that a wrong one leaves nothing
# half-signed.
openssl pkcs12 -in "$key" -passin "file:$password" -noout >/dev/null 2>&1 ||
    openssl pkcs12 -legacy -in "$key" -passin "file:$password" -noout >/dev/null 2>&1 ||
    fail "cannot open the key $key with the password in $password: wrong password, or not a PKCS#12 file"
if [ "${1:-}" = --check ]; then
    if [ -n "$timestamp" ]; then
        say "the Windows files are signed with $key, time-stamped by $timestamp"
    else
        say "the Windows files are signed with $key, signing time ${SOURCE_DATE_EPOCH:-now} (no time-stamp server)"
    fi
    exit 0
fi

if [ -n "$timestamp" ]; then
    when=(-ts "$timestamp")
elif [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    when=(-time "$SOURCE_DATE_EPOCH")
else
    when=()
fi
for file in "$@"; do
    signed=$file.signed
    rm -f "$signed"
    if ! output=$(osslsigncode sign -pkcs12 "$key" -readpass "$password" -h sha256 \
                      -n "Melteshok" "${when[@]}" -in "$file" -out "$signed" 2>&1); then
        rm -f "$signed"
        fail "signing $file failed: $(printf '%s' "$output" | grep -v '^$' | tail -3 | tr '\n' ' ')"
    fi
    chmod --reference="$file" "$signed"
    touch --reference="$file" "$signed"
    mv -f "$signed" "$file"
done
