#!/usr/bin/env bash
# Takes screenshots of keystrand.exe under Wine: the main screen, the menu, the picker, the save dialog,
# the choose and delete dialogs and the About page, on the phone's three screen sizes and a PC's 1024x768,
# in English and in Chinese. They go to docs/screens/ (or the folder given), named <language>-<size>-<screen>.png; the setup
# program's pages as <language>-setup-<page>.png.
# Not part of the test command.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$top/docs/screens}" && cd "${1:-$top/docs/screens}" && pwd)
build=$(mkdir -p "${KEYSTRAND_WIN32_BUILD:-$top/build/win32}" && cd "${KEYSTRAND_WIN32_BUILD:-$top/build/win32}" && pwd)

bash "$top/scripts/install-deps.sh" pictures
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$build" -j"$(nproc)" --target keystrand keylogger read_screen keystrand_language_0409 keystrand_language_0804 keystrand_setup

program_dir=$(dirname "$(find "$build/ports/win32" -maxdepth 1 -name keystrand.exe | head -n 1)")
keylogger=$(find "$build/tests/e2e" -maxdepth 1 -name keylogger.exe | head -n 1)
work="$build/pictures"
driver="$top/tests/e2e/e2e.sh"
bash "$driver" "$program_dir" "$keylogger" "$work" prefix
status=0
for language in en zh; do
    for size in 176x220 240x320 320x240 1024x768; do
        bash "$driver" "$program_dir" "$keylogger" "$work" pictures "$size" "$language" "$out" || status=1
    done
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
bash "$driver" "$program_dir" "$keylogger" "$work" session_start
bash "$driver" "$program_dir" "$keylogger" "$work" setup_pages "$version" "$out" || status=1
bash "$driver" "$program_dir" "$keylogger" "$work" session_stop
echo "pictures in $out: $(find "$out" -name '*.png' | wc -l)"
exit $status
