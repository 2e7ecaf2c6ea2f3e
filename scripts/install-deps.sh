#!/usr/bin/env bash
# Installs the Debian packages that building and testing Keystrand need.
#   install-deps.sh [demo|all|pictures|bench]
# "all" builds and tests every tree and the PC release (NSIS, zip, osslsigncode and openssl to sign it);
# "pictures" adds a Chinese font and Wine's own fonts (the frames' buttons) for the screenshots, "bench" the
# X test extension's headers.
set -euo pipefail
what=${1:-all}
packages=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev)
if [ "$what" != demo ]; then
    packages+=(clang libclang-rt-14-dev libbenchmark-dev python3
               g++-mingw-w64-x86-64-posix wine wine64 xvfb xdotool x11-utils imagemagick nsis zip unzip
               osslsigncode openssl)
fi
case "$what" in
pictures) packages+=(fonts-wqy-microhei fonts-wine) ;;
bench) packages+=(libx11-dev libxtst-dev) ;;
esac
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
