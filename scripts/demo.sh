#!/usr/bin/env bash
# The main job: builds keystrand-sim and runs the demo script on a simulated phone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYSTRAND_TESTS=OFF >/dev/null
cmake --build build/demo -j"$(nproc)" --target keystrand-sim
build/demo/ports/sim/keystrand-sim --script docs/demo.ks "$@"
