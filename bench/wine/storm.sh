#!/usr/bin/env bash
# Many seeds of the storm (tests/e2e/storm.sh) against keystrand.exe under Wine, in a prefix and on a
# display of its own: prints each failing seed with its plan and what broke, then how many seeds ran and how
# many failed, which rules broke how often, how long after End the last played key came and when End was
# decided, and the hook's figures over its seeds (the longest hook call, calls, keys decided late and
# dropped, hooks put back) with the machine's load. Exits with 1 when a seed failed.
#   storm.sh <mingw-w64 build tree> <work folder> [--busy N] [--seeds FIRST COUNT | --seed N] [--episodes N]
# Without seeds it runs 200 from a random first one. A failing seed is replayed alone with --seed N.
# --busy N keeps N busy loops running beside the run, as a loaded machine has.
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
busy=0
if [ "${1:-}" = --busy ]; then
    busy=$2
    shift 2
fi
arguments=("$@")
[ ${#arguments[@]} -gt 0 ] || arguments=(--seeds "$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')" 200)

run() { bash "$storm" "$program_dir" "$keylogger" "$work" "$@"; }

# The prefix is made once and kept for later runs; the session is this run's. The program in it is this
# build's: one that differs is removed, and the storm installs the build's again.
[ -f "$work/appdata.path" ] || run prefix
installed="$work/prefix/drive_c/Program Files/Keystrand/keystrand.exe"
if [ -f "$installed" ] && ! cmp -s "$installed" "$program_dir/keystrand.exe"; then
    rm -f "$installed"
fi
busy_pids=()
stop() {
    local pid
    for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    run session_stop >/dev/null 2>&1 || true
}
trap stop EXIT
# A Wine of an earlier run that still ends would refuse the new session's server.
WINEPREFIX=$work/prefix timeout 20 wineserver -k 2>/dev/null || true
WINEPREFIX=$work/prefix timeout 20 wineserver -w 2>/dev/null || true
run session_start
for ((i = 0; i < busy; i++)); do
    yes >/dev/null &
    busy_pids+=($!)
done
[ "$busy" = 0 ] || echo "with $busy busy loops beside it"
log=$work/storm.log
# The episodes' logs of this run only, for the figures below.
rm -rf "$work/artifacts/storm"
set +e
run storm "${arguments[@]}" 2>&1 | tee "$log"
code=${PIPESTATUS[0]}
set -e
echo "=== the rules that broke, by failing seed"
# Each broken rule without its details (where, when: from " at <n> us" or " (" on), counted once per failing
# seed.
awk '/^storm: seed [0-9]+ FAILED/ {seed = $3; next}
     /^  the plan:/ {seed = ""}
     seed != "" && /^  [^ (]/ {rule = $0; sub(/^  /, "", rule); sub(/ at [0-9]+ us.*/, "", rule); sub(/ \(.*/, "", rule);
         gsub(/[0-9]+/, "N", rule); if (!((seed, rule) in seen)) {seen[seed, rule] = 1; count[rule]++}}
     END {for (rule in count) printf "%4d  %s\n", count[rule], rule}' "$log" | sort -rn
echo "=== how long after End the last played key came, and when End was decided"
python3 "$top/tests/e2e/storm.py" figures "$work/artifacts/storm"
echo "=== the hook's figures over the run (each keystrand.exe's, at its exit)"
python3 "$top/tests/e2e/storm.py" hook-figures "$work/storm-trace"
grep -E '^\[storm\] (storm|notices)' "$log" | tail -n 2
exit "$code"
