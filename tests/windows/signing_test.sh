#!/usr/bin/env bash
# Signing the Windows files as a maintainer does (tools/windows/sign.sh,
# WINDOWS_SIGN_PKCS12 and WINDOWS_SIGN_PASSWORD_FILE), with a throwaway
# certificate authority and code-signing certificate made here by openssl:
#   - the zip made again from the Windows build with the key: every .exe
#     and .dll in it (however many there are) verifies with osslsigncode
#     against that authority, and signing again gives the same bytes;
#   - the installer made from that zip: the installer verifies, and so does
#     every .exe and .dll a silent install under Wine puts on the disk, the
#     uninstaller it writes included;
#   - every signature of all those files, read back from the file by
#     tools/windows/authenticode.py, names SHA-256 and nothing else for
#     every digest, signs the file as it is, and carries SOURCE_DATE_EPOCH
#     as its signing time;
#   - every command that signing ran (osslsigncode and openssl, through
#     stand-ins on PATH that write down their arguments and environment
#     and then start the real programs), read back by signing_commands.py:
#     no password among their arguments or in their environment;
#   - Windows' own check (WinVerifyTrust, under Wine) accepts them with
#     the authority among the machine's trusted roots, and names the
#     certificate's holder as the publisher;
#   - one byte changed in a signed file: its signature no longer verifies,
#     for osslsigncode nor for WinVerifyTrust;
#   - a wrong password: sign.sh, the zip's build and the release
#     (tools/release/make_release.sh, what make release runs) each fail
#     with a message that says so, and nothing is left signed or half
#     made: no zip, and no file of a release in its folder.
#
#   tests/windows/signing_test.sh WINDOWS_BUILD PREFIX
#
# Runs inside run_windows_tests.sh's X server; PREFIX is a prepared Wine
# prefix to copy.
set -u
usage="usage: signing_test.sh WINDOWS_BUILD PREFIX"
build=$(realpath "${1:?$usage}")
template=$(realpath "${2:?$usage}")
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
wine="$top/tools/windows/wine.sh"
wineserver="$(dirname "$("$wine" --loader)")/wineserver"
sign="$top/tools/windows/sign.sh"
[ -f "$build/CPackConfig.cmake" ] || { echo "signing_test.sh: $build is not a Windows build folder" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/melteshok-signing.XXXXXX") || exit 1
trap '[ -n "${WINEPREFIX:-}" ] && "$wineserver" -k 2>/dev/null; rm -rf "$work"' EXIT
chmod 700 "$work"

failures=0
fail() { echo "   FAILED: $*" >&2; failures=$((failures + 1)); }
check() { echo "-- $*"; }

# The authority and the maintainer's certificate, valid from a day ago.
keys=$work/keys
mkdir "$keys"
(
    cd "$keys" || exit 1
    cat >ca.cnf <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = Melteshok Test Root Authority
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
    openssl req -x509 -newkey rsa:3072 -nodes -keyout ca.key -out ca.pem -days 30 \
        -config ca.cnf -extensions ca -subj "/CN=Melteshok Test Root Authority" &&
    openssl req -newkey rsa:3072 -nodes -keyout signer.key -out signer.csr \
        -config ca.cnf -subj "/O=Melteshok Test Publisher/CN=Melteshok Test Publisher" &&
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
        -extfile ca.cnf -extensions signer -out signer.pem &&
    printf 'correct horse battery staple\n' >password &&
    printf 'Tr0ub4dor&3, not this one\n' >wrong-password &&
    openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem \
        -passout file:password -out signer.p12 &&
    openssl x509 -in ca.pem -outform DER -out ca.der
) >"$work/keys.log" 2>&1 || { cat "$work/keys.log" >&2; echo "signing_test.sh: openssl could not make the keys" >&2; exit 1; }

# The signing time: after the certificate's start, as a release's would be.
SOURCE_DATE_EPOCH=$(date +%s)
export SOURCE_DATE_EPOCH
with_key() {
    WINDOWS_SIGN_PKCS12="$keys/signer.p12" WINDOWS_SIGN_PASSWORD_FILE="$keys/$1" "${@:2}"
}
# FILE verifies against the test authority.
verifies() {
    osslsigncode verify -CAfile "$keys/ca.pem" -in "$1" >"$work/verify.log" 2>&1 &&
        grep -q "Signature verification: ok" "$work/verify.log"
}
# The programs and libraries under a folder, into the array pe.
pe_files() { mapfile -t pe < <(find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort); }
# Each FILE's signatures read back: SHA-256 throughout, the file's own
# digest, signed at SOURCE_DATE_EPOCH.
digests() {
    python3 "$top/tools/windows/authenticode.py" --digest sha256 --signing-time "$SOURCE_DATE_EPOCH" "$@" \
        >"$work/digests.log" 2>&1
    local status=$?
    sed "s|$work/||; s/^/   /" "$work/digests.log"
    return $status
}
# Verifies each FILE (under FOLDER, named from there), and says how many
# did: only those that verified are counted.
verify_each() {
    local folder=$1 what=$2 file name
    shift 2
    verified=() refused=()
    for file in "$@"; do
        name=${file#"$folder"/}
        if verifies "$file"; then
            verified+=("$name")
        else
            refused+=("$name")
            fail "$what $name: not signed by the test publisher: $(grep -i -m2 'fail\|error\|no signature' "$work/verify.log" | tr '\n' ' ')"
        fi
    done
    echo "   $what: ${#verified[@]} of $# files verified${refused[0]:+; not: ${refused[*]}}"
}

# Stand-ins for the programs signing runs: each writes down its arguments
# and environment (NUL-separated, one pair of files per run), then starts
# the real program with the same arguments.
records=$work/commands
mkdir "$work/bin" "$records"
for program in osslsigncode openssl; do
    real=$(command -v "$program") || { echo "signing_test.sh: $program is not installed" >&2; exit 1; }
    cat >"$work/bin/$program" <<STAND_IN
#!/bin/sh
record="$records/\$(date +%s%N)-\$\$-$program"
printf '%s\\0' "$program" "\$@" >"\$record.argv"
env -0 >"\$record.environ"
exec "$real" "\$@"
STAND_IN
    chmod 755 "$work/bin/$program"
done
export PATH="$work/bin:$PATH"

check "the zip made with the key: every program and library signed"
mkdir "$work/signed"
with_key password cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/signed" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "the zip could not be made with the key"; }
zip=$(find "$work/signed" -maxdepth 1 -name '*.zip' | head -1)
mkdir "$work/zip"
[ -n "$zip" ] && (cd "$work/zip" && cmake -E tar xf "$zip")
pe_files "$work/zip"
zip_files=("${pe[@]}")
verify_each "$work/zip" "the zip" "${zip_files[@]}"
program=$(printf '%s\n' "${zip_files[@]}" | grep -m1 '/melteshok\.exe$')
[ -n "$program" ] || fail "no melteshok.exe in the signed zip"

check "every signature of the zip's files: SHA-256, the file's own digest, signed at SOURCE_DATE_EPOCH"
[ ${#zip_files[@]} = 0 ] || digests "${zip_files[@]}" || fail "a signature of the zip's files is not as it should be (above)"

if [ -n "$program" ]; then
    check "signing the same file again gives the same bytes"
    osslsigncode remove-signature -in "$program" -out "$work/unsigned.exe" >/dev/null 2>&1
    with_key password "$sign" "$work/unsigned.exe" >/dev/null || fail "sign.sh failed on a file it had signed before"
    cmp -s "$work/unsigned.exe" "$program" || fail "melteshok.exe signed twice with the same key differs"

    check "one byte changed in a signed file: the signature no longer verifies"
    cp "$program" "$work/tampered.exe"
    offset=$(python3 -c '
import os, sys
path = sys.argv[1]
offset = os.path.getsize(path) // 2
with open(path, "r+b") as f:
    f.seek(offset)
    byte = f.read(1)[0]
    f.seek(offset)
    f.write(bytes([(byte + 1) % 256]))
print(offset)' "$work/tampered.exe")
    verifies "$work/tampered.exe" && fail "a program with a byte changed at $offset still verifies"
fi

check "the installer made from the signed zip, and what it installs"
setup=$work/signed/melteshok-1.0-windows-x64-setup.exe
with_key password cmake -DZIP="$zip" -DOUTPUT="$setup" -DVERSION=1.0 \
    -DICON="$top/assets/horse.ico" -DPICTURE="$build/installer-side.bmp" \
    -DSCRIPT="$top/app/windows/installer.nsi" \
    -DWORK="$work/installer" -DSIGN="$sign" -P "$top/app/windows/installer.cmake" >"$work/nsis.log" 2>&1 ||
    { cat "$work/nsis.log" >&2; fail "the installer could not be made with the key"; }
verify_each "$work/signed" "the installer" "$setup"
export WINEPREFIX="$work/prefix"
cp -a "$template" "$WINEPREFIX"
"$wineserver" -p >/dev/null 2>&1
"$wine" "$setup" /S '/D=C:\signed-game' >/dev/null 2>&1 || fail "the signed installer failed (exit $?)"
installed=$WINEPREFIX/drive_c/signed-game
[ -f "$installed/uninstall.exe" ] || fail "no uninstall.exe installed"
pe_files "$installed"
installed_files=("${pe[@]}")
verify_each "$installed" "installed" "${installed_files[@]}"
printf '%s\n' "${verified[@]}" | grep -qx 'uninstall.exe' || fail "the installed uninstall.exe did not verify"

check "every signature of the installer and of what it installs: SHA-256, the file's own digest, signed at SOURCE_DATE_EPOCH"
digests "$setup" "${installed_files[@]}" || fail "a signature of the installer or of an installed file is not as it should be (above)"

check "Windows' own check (WinVerifyTrust) with the authority trusted"
x86_64-w64-mingw32-g++ -std=c++17 -municode -static -O1 "$here/signature_probe.cpp" \
    -o "$work/signature_probe.exe" -lwintrust -lcrypt32 || fail "signature_probe.cpp does not build"
[ ! -f "$work/tampered.exe" ] || cp "$work/tampered.exe" "$installed/tampered.exe"
# (Wine's check accepts a chain whose root it does not trust: that Windows
# refuses an untrusted publisher cannot be shown here.)
"$wine" "$work/signature_probe.exe" trust 'Z:'"${keys//\//\\}"'\ca.der' >/dev/null ||
    fail "the test authority could not be added to the trusted roots"
result=$("$wine" "$work/signature_probe.exe" verify 'C:\signed-game\melteshok.exe' \
             'C:\signed-game\uninstall.exe' "Z:${setup//\//\\}" 2>&1)
echo "   ${result//$'\n'/$'\n'   }"
grep -q "result=0x00000000 publisher=Melteshok Test Publisher" <<<"$result" ||
    fail "WinVerifyTrust does not accept the game as signed by Melteshok Test Publisher"
[ "$(grep -c "result=0x00000000" <<<"$result")" = 3 ] ||
    fail "WinVerifyTrust refuses one of the game, the uninstaller and the installer"
tampered=$("$wine" "$work/signature_probe.exe" verify 'C:\signed-game\tampered.exe' 2>&1)
echo "   a byte changed: ${tampered##*: }"
grep -q "result=0x80096010" <<<"$tampered" ||
    fail "WinVerifyTrust did not refuse the program with a byte changed (TRUST_E_BAD_DIGEST): $tampered"

check "a wrong password: nothing is signed, and the build says why"
output=$(with_key wrong-password "$sign" --check 2>&1) && fail "sign.sh --check accepted a wrong password"
grep -q "wrong password" <<<"$output" || fail "sign.sh's message does not say the password is wrong: $output"
mkdir "$work/wrong"
with_key wrong-password cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/wrong" >"$work/wrong.log" 2>&1 &&
    fail "the zip was made with a wrong password"
grep -q "wrong password" "$work/wrong.log" || fail "the zip's build does not say the password is wrong"
[ -z "$(find "$work/wrong" -maxdepth 1 -name '*.zip')" ] || fail "a zip was left behind by the failed build"
release=$work/release
mkdir "$release"
touch "$release/melteshok-1.0-windows-x64.zip" "$release/SHA256SUMS"
with_key wrong-password "$top/tools/release/make_release.sh" "$release" >"$work/release.log" 2>&1 &&
    fail "the release went ahead with a wrong password"
grep -q "wrong password" "$work/release.log" || fail "the release does not say the password is wrong: $(tail -3 "$work/release.log")"
left=$(find "$release" -maxdepth 1 -type f | sed "s|$release/||" | tr '\n' ' ')
[ -z "$left" ] || fail "files left in the release's folder after the failure: $left"
grep -qF -e "correct horse" -e "Tr0ub4dor" "$work/release.log" "$work/wrong.log" "$work/cpack.log" "$work/nsis.log" &&
    fail "a password appears in a build log"

check "the command lines that signing ran: no password among them"
# The zip's files, the uninstaller, the installer and melteshok.exe again.
python3 "$here/signing_commands.py" "$records" --password-file "$keys/password" \
    --password-file "$keys/wrong-password" --signed $(( ${#zip_files[@]} + 3 )) --folder "$work" ||
    fail "a password was on a command line or in an environment, or signing did not go through osslsigncode (above)"

if [ $failures = 0 ]; then echo "signing: all passed"; else echo "signing: $failures FAILED" >&2; fi
[ $failures = 0 ]
