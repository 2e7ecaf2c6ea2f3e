#!/bin/sh
# Runs the macro reader fuzz targets for a bounded time on a copy of the seed corpus; fails on a finding.
# Usage: tests/fuzz/run.sh <build-dir> <seconds>
# The build folder is configured with clang, -DKEYSTRAND_FUZZ=ON and -DKEYSTRAND_SANITIZE=ON.
set -eu
build=${1:?usage: run.sh <build-dir> <seconds>}
seconds=${2:?usage: run.sh <build-dir> <seconds>}
here=$(cd "$(dirname "$0")" && pwd)

cmake --build "$build" --target macro_text_fuzz macro_file_fuzz settings_value_fuzz command_line_fuzz \
    hook_stream_fuzz -j2
# Half the time each: the parsers alone, then the whole road from a file.
half=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
for target in macro_text_fuzz macro_file_fuzz; do
    work="$build/fuzz-corpus/$target"
    mkdir -p "$work"
    cp "$here"/corpus/macro/* "$work"/
    # New inputs go to the build folder's copy; the seeds in the repository stay as they are.
    "$build/tests/fuzz/$target" -max_total_time="$half" -max_len=4096 -timeout=10 -print_final_stats=1 "$work"
done
# The settings value, the command line and the hook's key stream: half the time each as well. Each seed
# folder is named after its target, without "_fuzz" and with dashes.
for target in settings_value_fuzz command_line_fuzz hook_stream_fuzz; do
    seeds=$(echo "${target%_fuzz}" | tr _ -)
    work="$build/fuzz-corpus/$target"
    mkdir -p "$work"
    cp "$here"/corpus/"$seeds"/* "$work"/
    "$build/tests/fuzz/$target" -max_total_time="$half" -max_len=4096 -timeout=10 -print_final_stats=1 "$work"
done
