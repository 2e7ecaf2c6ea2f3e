#!/usr/bin/env bash
# Builds and runs every benchmark and prints one table: the hook path, the program's memory and the macro
# files on the simulated phone (Google Benchmark), the size of keystrand.exe, and under Wine the playback
# timing beside the baseline player, the key latency that a recording adds and the working set.
# Not part of scripts/test.sh. The trees are build/bench (native Release) and build/bench-win32 (mingw-w64);
# the raw outputs stay in build/bench/results. Any step that fails ends it with a non-zero exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

bash scripts/install-deps.sh bench

native=$top/build/bench
win32=$top/build/bench-win32
results=$native/results
mkdir -p "$results"
rm -f "$results"/*.json "$results"/*.txt

echo "=== building (native Release, then mingw-w64)"
cmake -S "$top" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYSTRAND_BENCH=ON -DKEYSTRAND_TESTS=OFF \
    >/dev/null
cmake --build "$native" -j2 --target keystrand_bench keystrand_capture_bench keystrand_memory_bench xinject
# The Wine tests' tree gives the key logger; the setup installs keystrand.exe with its language modules.
cmake -S "$top" -B "$win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DKEYSTRAND_BENCH=ON >/dev/null
cmake --build "$win32" -j2 --target keystrand_setup keylogger read_screen naive_player typist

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
if grep -qiE 'libstdc|libgcc|libwinpthread' <<<"$imports"; then static=no; fi
printf 'bytes=%s\nimports=%s\nstatic=%s\n' "$(stat -c %s "$stripped")" "${imports% }" "$static" >"$results/size.txt"
cat "$results/size.txt"

echo "=== under Wine (a few minutes)"
# A fresh prefix in a temporary folder, removed after; the macros, logs and presses are kept, also when
# the run fails.
wine_work=$(mktemp -d -t keystrand-bench.XXXXXX)
keep_wine_outputs() {
    rm -rf "$results/wine"
    mkdir -p "$results/wine"
    local kept
    for kept in "$wine_work/macros" "$wine_work"/latency-* "$wine_work/run.log"; do
        if [ -e "$kept" ]; then cp -r "$kept" "$results/wine/"; fi
    done
    rm -rf "$wine_work"
}
trap keep_wine_outputs EXIT
timeout 3600 bash bench/wine/run.sh "$win32" "$native" "$wine_work" | tee "$results/wine.txt"
# What a hook costs a key, in one run: none, an empty one of our own, a recording's.
timeout 900 bash bench/wine/hook_latency.sh "$win32" "$wine_work/hook-latency" | tee "$results/hook_latency.txt"

echo
echo "=== figures"
python3 bench/table.py "$results"
