#!/usr/bin/env bash
# Builds every tree and runs every test tier in turn, each with a time budget, and prints how long each
# took. Benchmarks and screenshots are not part of it.
set -uo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=$(nproc)

bash scripts/install-deps.sh all || { echo "could not install the build dependencies"; exit 1; }

passed=0
failed=0
status=0
summary=()

# Runs one tier: name, budget in seconds, command...
tier() {
    local name=$1 budget=$2
    shift 2
    local start=$SECONDS
    echo "=== tier $name (budget ${budget}s)"
    local log
    log=$(mktemp)
    timeout --kill-after=30 "$budget" bash -c "$*" 2>&1 | tee "$log"
    local code=${PIPESTATUS[0]}
    local took=$((SECONDS - start))
    # Count what ctest reported in this tier.
    local line
    line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -n 1)
    if [ -n "$line" ]; then
        local total failures
        total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
        failures=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
        passed=$((passed + total - failures))
        failed=$((failed + failures))
    fi
    rm -f "$log"
    if [ "$code" -ne 0 ]; then
        status=1
        summary+=("$name: FAILED (exit $code) in ${took}s")
    else
        summary+=("$name: ok in ${took}s")
    fi
}

native() {
    cmake -S "$top" -B "$top/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
        cmake --build "$top/build/native" -j"$jobs" &&
        ctest --test-dir "$top/build/native" -j"$jobs" --output-on-failure --timeout 120 -LE e2e
}

sanitized() {
    CC=clang CXX=clang++ cmake -S "$top" -B "$top/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DKEYSTRAND_SANITIZE=ON >/dev/null &&
        cmake --build "$top/build/asan" -j"$jobs" &&
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --test-dir "$top/build/asan" -j"$jobs" --output-on-failure --timeout 300 -LE e2e
}

fuzz() {
    CC=clang CXX=clang++ cmake -S "$top" -B "$top/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKEYSTRAND_SANITIZE=ON -DKEYSTRAND_FUZZ=ON -DKEYSTRAND_TESTS=OFF >/dev/null &&
        cmake --build "$top/build/fuzz" -j"$jobs" &&
        bash "$top/tests/fuzz/run.sh" "$top/build/fuzz" "${FUZZ_SECONDS:-60}"
}

win32() {
    bash "$top/scripts/e2e.sh"
}

# The PC release, built twice from this commit: the same bytes both times.
release() {
    bash "$top/scripts/release.sh" --check
}

export top jobs
export -f native sanitized fuzz win32 release
tier native 900 native
tier sanitizers 1200 sanitized
[ -f tests/fuzz/run.sh ] && tier fuzzing 600 fuzz
[ -f scripts/e2e.sh ] && tier win32-e2e 1500 win32
[ -f scripts/release.sh ] && tier release 600 release

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
echo "tests: $passed passed, $failed failed"
exit $status
