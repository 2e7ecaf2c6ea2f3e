#!/usr/bin/env bash
# Builds and runs every benchmark and prints one table: the hook path, the program's memory and the macro
# files on the simulated phone (Google Benchmark), the size of keystrand.exe, and under Wine the playback
# timing beside the baseline player, the key latency that a recording adds and the working set.
# Not part of scripts/test.sh. The raw outputs stay in build-bench/results.
set -uo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

bash scripts/install-deps.sh bench || { echo "could not install the build dependencies"; exit 1; }

native=$top/build-bench
win32=$top/build-bench-win32
results=$native/results
mkdir -p "$results"
rm -f "$results"/*.json "$results"/*.txt

echo "=== building (native Release, then mingw-w64)"
cmake -S "$top" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYSTRAND_BENCH=ON -DKEYSTRAND_TESTS=OFF \
    >/dev/null && cmake --build "$native" -j2 || { echo "native build failed"; exit 1; }
cmake -S "$top" -B "$win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DKEYSTRAND_TESTS=OFF >/dev/null && cmake --build "$win32" -j2 ||
    { echo "mingw-w64 build failed"; exit 1; }
tools=$win32/bench-tools
mkdir -p "$tools"
for source in tests/e2e/keylogger.cpp bench/wine/naive_player.cpp; do
    program=$(basename "$source" .cpp)
    x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -municode -mwindows \
        -static -static-libgcc -static-libstdc++ -s -o "$tools/$program.exe" "$source" ||
        { echo "$program did not build"; exit 1; }
done
gcc -O2 -Wall -Wextra -Werror -o "$tools/xinject" bench/wine/xinject.c -lXtst -lX11 ||
    { echo "xinject did not build"; exit 1; }

echo "=== simulated phone (Google Benchmark)"
for bench in capture memory; do
    "$native/bench/keystrand_${bench}_bench" --benchmark_out="$results/$bench.json" --benchmark_out_format=json
done
"$native/bench/keystrand_bench" --benchmark_out="$results/macro_file.json" --benchmark_out_format=json

echo "=== program size"
program=$win32/ports/win32/keystrand.exe
stripped=$results/keystrand.stripped.exe
x86_64-w64-mingw32-strip -o "$stripped" "$program"
imports=$(x86_64-w64-mingw32-objdump -p "$stripped" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u | tr '\n' ' ')
static=yes
grep -qiE 'libstdc|libgcc|libwinpthread' <<<"$imports" && static=no
printf 'bytes=%s\nimports=%s\nstatic=%s\n' "$(stat -c %s "$stripped")" "${imports% }" "$static" >"$results/size.txt"
cat "$results/size.txt"

echo "=== under Wine (a few minutes)"
# A fresh prefix in a temporary folder, removed after; the macros, logs and presses are kept.
wine_work=$(mktemp -d -t keystrand-bench.XXXXXX)
timeout 1800 bash bench/wine/run.sh "$win32/ports/win32" "$tools" "$wine_work" | tee "$results/wine.txt"
rm -rf "$results/wine"
mkdir -p "$results/wine"
cp -r "$wine_work/macros" "$wine_work"/latency-* "$wine_work/run.log" "$results/wine/" 2>/dev/null
rm -rf "$wine_work"

echo
echo "=== figures"
python3 bench/table.py "$results"
