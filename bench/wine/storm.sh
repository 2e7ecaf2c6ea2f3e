#!/usr/bin/env bash
# Many seeds of the storm (tests/e2e/storm.sh) against keystrand.exe under Wine, in a prefix and on a
# display of its own: prints each failing seed with its plan and what broke, then how many seeds ran and how
# many failed, and which rules broke how often. Exits with 1 when a seed failed.
#   storm.sh <mingw-w64 build tree> <work folder> [--seeds FIRST COUNT | --seed N] [--episodes N]
# Without seeds it runs 200 from a random first one. A failing seed is replayed alone with --seed N.
set -euo pipefail
win32=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
shift 2
top=$(cd "$(dirname "$0")/../.." && pwd)
storm=$top/tests/e2e/storm.sh
program_dir=$win32/ports/win32
keylogger=$win32/tests/e2e/keylogger.exe
for tool in "$program_dir/keystrand.exe" "$program_dir/read_screen.exe" "$program_dir/host_event.exe" "$keylogger"; do
    [ -f "$tool" ] || { echo "no $tool: build the mingw-w64 tree first" >&2; exit 1; }
done
arguments=("$@")
[ ${#arguments[@]} -gt 0 ] || arguments=(--seeds "$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')" 200)

run() { bash "$storm" "$program_dir" "$keylogger" "$work" "$@"; }

# The prefix is made once and kept for later runs; the session is this run's.
[ -f "$work/appdata.path" ] || run prefix
trap 'run session_stop >/dev/null 2>&1 || true' EXIT
run session_start
log=$work/storm.log
set +e
run storm "${arguments[@]}" 2>&1 | tee "$log"
code=${PIPESTATUS[0]}
set -e
echo "=== the rules that broke, by failing seed"
# The first words of each broken rule, counted once per failing seed.
awk '/^storm: seed [0-9]+ FAILED/ {seed = $3; next}
     /^  the plan:/ {seed = ""}
     seed != "" && /^  [^ ]/ {rule = $0; sub(/^  /, "", rule); sub(/ at [0-9]+ us.*/, "", rule);
         gsub(/[0-9]+/, "N", rule); if (!((seed, rule) in seen)) {seen[seed, rule] = 1; count[rule]++}}
     END {for (rule in count) printf "%4d  %s\n", count[rule], rule}' "$log" | sort -rn
grep -E '^\[storm\] storm: ' "$log" | tail -n 2
exit "$code"
