#!/usr/bin/env bash
# The Wine figures: playback timing of keystrand.exe beside the baseline player, the key latency that a
# recording adds, and the memory of the running program. Prints "|"-separated rows on stdout.
#   run.sh <folder with keystrand.exe> <folder with the bench programs> <work folder>
# Its own Xvfb and Wine prefix, under the work folder; every Wine command under a timeout.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
tools=$(cd "$2" && pwd)
work=$3
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
# shellcheck source=../../tests/e2e/x_windows.sh
source "$top/tests/e2e/x_windows.sh"
mkdir -p "$work"
work=$(cd "$work" && pwd)

export WINEPREFIX="$work/prefix"
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
export WINEDEBUG=-all
log="$work/run.log"
: >"$log"
xvfb_pid=""

note() { echo "[wine] $*" >&2; }

cleanup() {
    timeout 20 wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

start_xvfb 240x320 "$log" || { echo "Xvfb did not start" >&2; exit 1; }

if [ ! -f "$WINEPREFIX/drive_c/Program Files/Keystrand/keystrand.exe" ]; then
    note "making the prefix"
    timeout 180 wineboot -i >>"$log" 2>&1
fi
timeout 120 sh "$top/ports/win32/install.sh" "$build_dir" >>"$log" 2>&1
cp "$tools/keylogger.exe" "$WINEPREFIX/drive_c/windows/keylogger.exe"
cp "$tools/naive_player.exe" "$WINEPREFIX/drive_c/windows/naive_player.exe"
timeout 20 wineserver -p >>"$log" 2>&1 || true
appdata=$(timeout 60 wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
macro_dir="$(timeout 20 winepath -u "$appdata")/Keystrand"
mkdir -p "$macro_dir" "$WINEPREFIX/drive_c/bench"
keystrand='C:\Program Files\Keystrand\keystrand.exe'

# The process of the Windows program below the process that started it.
windows_pid() {
    local pid=$1 child
    for ((depth = 0; depth < 6; depth++)); do
        case "$(cat "/proc/$pid/comm" 2>/dev/null)" in
        *.exe) echo "$pid"; return 0 ;;
        esac
        child=$(ps -o pid= --ppid "$pid" | head -n 1 | tr -d ' ')
        [ -n "$child" ] || return 1
        pid=$child
    done
    return 1
}

kib() { sed -n "s/^$2:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$1/status" 2>/dev/null; }

# BENCH_WINE_PARTS picks parts (playback memory latency), for a rerun of one of them; BENCH_WINE_RUNS is
# the number of runs of each macro (3).
parts=" ${BENCH_WINE_PARTS:-playback memory latency} "
runs=${BENCH_WINE_RUNS:-3}

# ---- Playback timing, each macro played by keystrand.exe and then by the baseline player, run after run.
if [[ $parts == *" playback "* ]]; then
python3 "$here/timing.py" make "$work/macros" >/dev/null
for ((run = 1; run <= runs; run++)); do
    note "run $run of $runs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    for macro in "$work"/macros/*.mac; do
        name=$(basename "$macro" .mac)
        cp "$macro" "$macro_dir/"
        path=$(timeout 20 winepath -w "$macro_dir/$name.mac")
        for player in keystrand naive; do
            program=$keystrand
            [ "$player" = naive ] && program='C:\windows\naive_player.exe'
            rm -f "$WINEPREFIX/drive_c/bench/run.log"
            note "$name: $player"
            (cd "$WINEPREFIX/drive_c" &&
                KEYLOGGER_LOG='C:\bench\run.log' timeout 300 wine "$program" "$path" >>"$log" 2>&1) ||
                note "$player ended with $?"
            end_window_process "Key Logger"
            cp "$WINEPREFIX/drive_c/bench/run.log" "$work/macros/$name.$player.$run.log" 2>/dev/null || true
        done
        rm -f "$macro_dir/$name.mac"
    done
done
echo "## load"
echo "load|$(cut -d' ' -f1-3 /proc/loadavg)"
echo "## playback"
python3 "$here/timing.py" report "$work/macros" keystrand naive
fi

# ---- Memory of the running program: at rest, and with a 10,000-event macro loaded (its first key is due
# well after the sample).
if [[ $parts == *" memory "* ]]; then
set +e
echo "## memory"
python3 - "$macro_dir/memory.mac" <<'PY'
import sys
events = "".join(f"{60000 + i * 20},{65 + (i // 2) % 26},{0 if i % 2 == 0 else 2}," for i in range(10000))
open(sys.argv[1], "wb").write(("#2,\\Windows\\keylogger.exe," + events).encode("utf-16-le"))
PY
sample_memory() {
    local what=$1
    shift
    # A program still running would take the start over and the new one would exit at once.
    end_window_process Keystrand
    (cd "$WINEPREFIX/drive_c" && KEYLOGGER_LOG='C:\bench\memory.log' timeout 60 wine "$keystrand" "$@" >>"$log" 2>&1) &
    local starter=$! pid=""
    sleep 8
    pid=$(windows_pid "$starter" || true)
    if [ -n "$pid" ]; then
        echo "$what|$(kib "$pid" VmRSS)|$(kib "$pid" VmHWM)"
        kill "$pid" 2>/dev/null || true
    else
        echo "$what|not found|not found"
    fi
    wait "$starter" 2>/dev/null || true
    end_window_process "Key Logger"
    end_window_process Keystrand
}
sample_memory "at rest"
sample_memory "10000 events loaded" "$(timeout 20 winepath -w "$macro_dir/memory.mac")"
rm -f "$macro_dir/memory.mac"
set -e
fi

# ---- Key latency: X test presses into the logger, without and then with a recording running.
[[ $parts == *" latency "* ]] || exit 0
echo "## latency"
latency_run() {
    local what=$1 window=$2
    activate "$window"
    "$tools/xinject" 200 a "$work/latency-$what.presses"
    sleep 1
    cp "$WINEPREFIX/drive_c/bench/latency.log" "$work/latency-$what.log" 2>/dev/null || true
}
rm -f "$WINEPREFIX/drive_c/bench/latency.log"
(cd "$WINEPREFIX/drive_c" && KEYLOGGER_LOG='C:\bench\latency.log' timeout 120 wine 'C:\windows\keylogger.exe' >>"$log" 2>&1) &
logger=$(wait_window "Key Logger" 30) || { echo "latency|no logger window"; exit 0; }
latency_run without "$logger"
end_window_process "Key Logger"

end_window_process Keystrand
rm -f "$WINEPREFIX/drive_c/bench/latency.log"
(cd "$WINEPREFIX/drive_c" && KEYLOGGER_LOG='C:\bench\latency.log' timeout 300 wine "$keystrand" >>"$log" 2>&1) &
main=$(wait_window Keystrand 40) || { echo "latency|no main window"; exit 0; }
activate "$main"
# Menu, Record; in the picker Right goes to "\Windows", Down to its programs, k to keylogger.exe; OK.
for key in F2 1; do xdotool key "$key"; sleep 0.5; done
picker=$(wait_window "Record macro" 15) || { echo "latency|no picker"; exit 0; }
activate "$picker"
for key in Right Down k F1; do xdotool key "$key"; sleep 0.5; done
logger=$(wait_window "Key Logger" 30) || { echo "latency|the picker started no logger"; exit 0; }
sleep 1
latency_run with "$logger"
# Releasing End ends the recording: a save dialog shows that the recording ran through the presses.
xdotool key F4
sleep 0.5
if wait_window "Save macro" 15 >/dev/null; then recorded=yes; else recorded=no; fi
python3 - "$work" "$recorded" <<'PY'
import statistics, sys
from pathlib import Path
work = Path(sys.argv[1])
def latencies(what, column):
    presses = [int(l.split()[column]) for l in (work / f"latency-{what}.presses").read_text().splitlines()]
    logged = [int(l.split()[3]) for l in (work / f"latency-{what}.log").read_text(errors="replace").splitlines()
              if l.startswith("down 65 ")]
    if len(logged) != len(presses):
        return None, len(logged), len(presses)
    return [(us * 1000 - ns) / 1e6 for us, ns in zip(logged, presses)], len(logged), len(presses)
for clock, column in (("CLOCK_MONOTONIC", 1), ("CLOCK_MONOTONIC_RAW", 2)):
    row = [clock]
    medians = []
    for what in ("without", "with"):
        try:
            values, got, sent = latencies(what, column)
        except FileNotFoundError:
            values, got, sent = None, 0, 0
        if values is None:
            row.append(f"{what}: {got} of {sent} presses logged")
        else:
            medians.append(statistics.median(values))
            row.append(f"{what}: median {medians[-1]:.3f} ms, p90 {sorted(values)[int(len(values) * 0.9)]:.3f} ms")
    row.append(f"save dialog after End: {sys.argv[2]}")
    if len(medians) == 2:
        row.append(f"added {medians[1] - medians[0]:.3f} ms")
    print("latency|" + "|".join(row))
PY
