#!/usr/bin/env bash
# Builds the PC release into dist/: keystrand-setup-<version>.exe, the portable keystrand-<version>-win64.zip
# and SHA256SUMS, cross-built with mingw-w64 and NSIS in build/release. The files hold the time of the
# commit and no other, so one commit always gives the same bytes.
#   release.sh            build dist/
#   release.sh --check    build it twice, in two fresh trees, and fail unless both give the same bytes; then
#                         sign one with a throwaway certificate and fail unless every signed file verifies
# Signed: with KEYSTRAND_SIGN_CERT and KEYSTRAND_SIGN_KEY naming a code-signing certificate and its private
# key (PEM files, kept out of the repository), keystrand.exe, its language modules, the uninstaller and the
# setup are signed (Authenticode, osslsigncode). Without them the release is unsigned.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

bash "$top/scripts/install-deps.sh" all
SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 1767225600)
export SOURCE_DATE_EPOCH

# Builds the release in the given tree, signed with the certificate and key when given.
build_release() {
    cmake -S "$top" -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DKEYSTRAND_TESTS=OFF \
        -DKEYSTRAND_SIGN_CERT="${2:-}" -DKEYSTRAND_SIGN_KEY="${3:-}" >/dev/null
    cmake --build "$1" -j"$(nproc)" --target keystrand_release
}

# The files that a tree's release signs: the shipped program and modules, the uninstaller that the setup
# holds (a signed build keeps a copy), the setup.
signed_files() {
    local shipped="$1/ports/win32/shipped"
    echo "$shipped/keystrand.exe" "$shipped/keystrand.0409.dll" "$shipped/keystrand.0804.dll" \
        "$shipped/uninstall.exe" "$1"/dist/keystrand-setup-*.exe
}

# Signs the release of the first tree with a certificate made for the test and checks that osslsigncode
# verifies every signed file, those in the zip too, and that the checksums are those of the signed files.
check_signed() {
    local tree=$1 keys status=0 file
    keys=$(mktemp -d)
    openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=Keystrand release test" \
        -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
        -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
    build_release "$tree" "$keys/cert.pem" "$keys/key.pem"
    mkdir "$keys/zip"
    (cd "$keys/zip" && unzip -q "$tree"/dist/keystrand-*-win64.zip)
    # shellcheck disable=SC2046
    for file in $(signed_files "$tree") "$keys"/zip/Keystrand/*.exe "$keys"/zip/Keystrand/*.dll; do
        if osslsigncode verify -CAfile "$keys/cert.pem" -in "$file" >"$keys/verify.log" 2>&1; then
            echo "signed and verified: ${file#"$keys/zip/"}"
        else
            echo "NOT VERIFIED: $file"
            cat "$keys/verify.log"
            status=1
        fi
    done
    (cd "$tree/dist" && sha256sum -c --quiet SHA256SUMS) || status=1
    rm -rf "$keys"
    return $status
}

if [ "${1:-}" = --check ]; then
    for tree in release-a release-b; do
        rm -rf "${top:?}/build/$tree"
        build_release "$top/build/$tree"
    done
    (cd "$top/build/release-a/dist" && ls) >"$top/build/release-a/names"
    (cd "$top/build/release-b/dist" && ls) >"$top/build/release-b/names"
    cmp "$top/build/release-a/names" "$top/build/release-b/names" || { echo "the two builds made other files"; exit 1; }
    status=0
    while read -r name; do
        if cmp -s "$top/build/release-a/dist/$name" "$top/build/release-b/dist/$name"; then
            echo "same bytes: $name ($(stat -c %s "$top/build/release-a/dist/$name") bytes)"
        else
            echo "DIFFERENT: $name"
            status=1
        fi
    done <"$top/build/release-a/names"
    cat "$top/build/release-a/dist/SHA256SUMS"
    # Unsigned, the shipped program is the built one, with no signature.
    cmp -s "$top/build/release-a/ports/win32/keystrand.exe" "$top/build/release-a/ports/win32/shipped/keystrand.exe" ||
        { echo "the unsigned release ships another keystrand.exe than the built one"; status=1; }
    if osslsigncode verify -in "$top/build/release-a/ports/win32/shipped/keystrand.exe" >/dev/null 2>&1; then
        echo "the unsigned release holds a signature"
        status=1
    fi
    check_signed "$top/build/release-a" || status=1
    exit $status
fi

sign_cert=${KEYSTRAND_SIGN_CERT:-}
sign_key=${KEYSTRAND_SIGN_KEY:-}
if [ -n "$sign_cert$sign_key" ]; then
    [ -f "$sign_cert" ] && [ -f "$sign_key" ] ||
        { echo "signing needs KEYSTRAND_SIGN_CERT and KEYSTRAND_SIGN_KEY, both PEM files"; exit 1; }
    sign_cert=$(realpath "$sign_cert")
    sign_key=$(realpath "$sign_key")
fi
build_release "$top/build/release" "$sign_cert" "$sign_key"
rm -rf "${top:?}/dist"
cp -r "$top/build/release/dist" "$top/dist"
(cd "$top/dist" && sha256sum -c SHA256SUMS >/dev/null) || { echo "the checksums do not match"; exit 1; }
if [ -n "$sign_cert" ]; then
    echo "signed with $(openssl x509 -in "$sign_cert" -noout -subject)"
fi
ls -l "$top/dist"
echo "The release is in $top/dist/ ($(cd "$top/dist" && ls | tr '\n' ' ' | sed 's/ $//'))."
