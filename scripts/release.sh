#!/usr/bin/env bash
# Builds the PC release into dist/: keystrand-setup-<version>.exe, the portable keystrand-<version>-win64.zip
# and SHA256SUMS, cross-built with mingw-w64 and NSIS in build/release. The files hold the time of the
# commit and no other, so one commit always gives the same bytes.
#   release.sh            build dist/
#   release.sh --check    build it twice, in two fresh trees, and fail unless both give the same bytes
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

bash "$top/scripts/install-deps.sh" all
SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 1767225600)
export SOURCE_DATE_EPOCH

# Builds the release in the given tree.
build_release() {
    cmake -S "$top" -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DKEYSTRAND_TESTS=OFF >/dev/null
    cmake --build "$1" -j"$(nproc)" --target keystrand_release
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
    exit $status
fi

build_release "$top/build/release"
rm -rf "${top:?}/dist"
cp -r "$top/build/release/dist" "$top/dist"
(cd "$top/dist" && sha256sum -c SHA256SUMS >/dev/null) || { echo "the checksums do not match"; exit 1; }
ls -l "$top/dist"
