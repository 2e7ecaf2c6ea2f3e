#!/usr/bin/env bash
# Cross-builds keystrand.exe with mingw-w64 and runs its Win32 tiers under Wine on virtual X displays:
# the port's own services (label win32) and the end-to-end scenarios (label e2e).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KEYSTRAND_WIN32_BUILD:-$top/build/win32}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "keystrand.exe, stripped: $(stat -c %s "$build/ports/win32/keystrand.exe") bytes"
ctest --test-dir "$build" --output-on-failure -L 'e2e|win32' --timeout 300
