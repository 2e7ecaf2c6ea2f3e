#!/usr/bin/env bash
# The main job: builds keystrand-sim and runs the demo script on a simulated phone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYSTRAND_TESTS=OFF >/dev/null
cmake --build build/demo -j"$(nproc)" --target keystrand-sim

echo
echo "demo: running build/demo/ports/sim/keystrand-sim --script docs/demo.ks${*:+ $*}"
echo "demo: on a simulated phone it records \"hello\" into Notes, saves it as Demo and plays it back from its"
echo "demo: Start Menu shortcut. The trace follows, each event after its virtual time in milliseconds."
echo
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
status=0
build/demo/ports/sim/keystrand-sim --script docs/demo.ks "$@" | tee "$trace" || status=$?
echo
played=$(grep -c '^[0-9]* inject [0-9]* down$' "$trace" || true)
# Notes shows the recorded "hello" and the played one after it.
if [ "$status" = 0 ] && grep -qx '  hellohello' "$trace"; then
    echo "demo: passed: Demo played its $played keys into Notes, which shows \"hellohello\"; exit code 0."
else
    echo "demo: FAILED: keystrand-sim exited with $status, $played keys played, and Notes does not show" \
        "\"hellohello\"."
    exit 1
fi
