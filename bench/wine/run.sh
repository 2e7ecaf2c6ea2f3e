#!/usr/bin/env bash
# The Wine figures: playback timing of keystrand.exe beside the baseline player, the key latency that a
# recording adds, and the memory of the running program. Prints "|"-separated rows on stdout; any step
# that fails ends the run with a message on stderr and a non-zero exit code.
#   run.sh <mingw-w64 build tree> <native build tree> <work folder>
# The mingw-w64 tree holds keystrand-setup.exe, the key logger and the baseline player; the native tree
# xinject. Its own Xvfb and Wine prefix, under the work folder; every Wine command under a timeout.
set -euo pipefail
win32=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
work=$3
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
# shellcheck source=../../tests/e2e/x_windows.sh
source "$top/tests/e2e/x_windows.sh"
mkdir -p "$work"
work=$(cd "$work" && pwd)

keylogger_exe=$win32/tests/e2e/keylogger.exe
# Reads the menu's and the picker's labels for record_into_key_logger.
screen_reader=$win32/ports/win32/read_screen.exe
naive_player_exe=$win32/bench/wine/naive_player.exe
xinject=$native/bench/wine/xinject

export WINEPREFIX="$work/prefix"
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
export WINEDEBUG=-all
log="$work/run.log"
: >"$log"
xvfb_pid=""

note() { echo "[wine] $*" >&2; }

fail() {
    echo "[wine] FAILED: $*" >&2
    exit 1
}

cleanup() {
    timeout 20 wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

for tool in "$win32/ports/win32/keystrand-setup.exe" "$keylogger_exe" "$naive_player_exe" "$xinject" "$screen_reader"; do
    [ -f "$tool" ] || fail "no $tool: build it first (scripts/bench.sh does)"
done

start_xvfb 240x320 "$log" || fail "Xvfb did not start"

if [ ! -f "$WINEPREFIX/drive_c/Program Files/Keystrand/keystrand.exe" ]; then
    note "making the prefix"
    timeout 180 wineboot -i >>"$log" 2>&1 || fail "wineboot failed (see $log)"
fi
timeout 120 sh "$top/ports/win32/install.sh" "$win32/ports/win32" >>"$log" 2>&1 || fail "the install failed (see $log)"
cp "$keylogger_exe" "$WINEPREFIX/drive_c/windows/keylogger.exe"
cp "$naive_player_exe" "$WINEPREFIX/drive_c/windows/naive_player.exe"
# The server of the install ends a few seconds after its programs; then one that stays for the whole run.
timeout 60 wineserver -w || fail "Wine did not end after the install"
timeout 20 wineserver -p >>"$log" 2>&1 || fail "wineserver did not start"
appdata=$(timeout 60 wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
[ -n "$appdata" ] || fail "Wine gave no %APPDATA%"
macro_dir="$(timeout 20 winepath -u "$appdata")/Keystrand"
mkdir -p "$macro_dir" "$WINEPREFIX/drive_c/bench"
keystrand='C:\Program Files\Keystrand\keystrand.exe'

# Runs a Windows program from C:\ with the key logger's log named: in_wine <log> <seconds> <program> [args].
in_wine() {
    local keylog=$1 seconds=$2
    shift 2
    (cd "$WINEPREFIX/drive_c" && KEYLOGGER_LOG="$keylog" timeout "$seconds" wine "$@" >>"$log" 2>&1)
}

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
playback() {
    python3 "$here/timing.py" make "$work/macros" >/dev/null
    local run macro name path player program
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
                in_wine 'C:\bench\run.log' 300 "$program" "$path" || fail "$player ended with $? on $name"
                end_window_process "Key Logger"
                cp "$WINEPREFIX/drive_c/bench/run.log" "$work/macros/$name.$player.$run.log" ||
                    fail "$player started no key logger for $name"
            done
            rm -f "$macro_dir/$name.mac"
        done
    done
    echo "## load"
    echo "load|$(cut -d' ' -f1-3 /proc/loadavg)"
    echo "## playback"
    python3 "$here/timing.py" report "$work/macros" keystrand naive
}

# ---- Memory of the running program: at rest, and with a 10,000-event macro loaded (its first key is due
# well after the sample).
sample_memory() {
    local what=$1 starter pid
    shift
    # A program still running would take the start over and the new one would exit at once.
    end_window_process Keystrand
    in_wine 'C:\bench\memory.log' 60 "$keystrand" "$@" &
    starter=$!
    sleep 8
    pid=$(windows_pid "$starter") || fail "$what: no keystrand.exe process below $starter"
    echo "$what|$(kib "$pid" VmRSS)|$(kib "$pid" VmHWM)"
    kill "$pid"
    # Ended by the kill above: its exit code says nothing.
    wait "$starter" || true
    end_window_process "Key Logger"
    end_window_process Keystrand
}

memory() {
    echo "## memory"
    python3 "$here/timing.py" memory-macro "$macro_dir/memory.mac"
    sample_memory "at rest"
    sample_memory "10000 events loaded" "$(timeout 20 winepath -w "$macro_dir/memory.mac")"
    rm -f "$macro_dir/memory.mac"
}

# ---- Key latency: X test presses into the logger, without and then with a recording running.
latency_run() {
    local what=$1 window=$2
    activate "$window" || fail "latency $what: cannot activate the key logger"
    "$xinject" 200 a "$work/latency-$what.presses" || fail "latency $what: xinject failed"
    sleep 1
    cp "$WINEPREFIX/drive_c/bench/latency.log" "$work/latency-$what.log" || fail "latency $what: nothing logged"
}

latency() {
    echo "## latency"
    local logger picker main recorded
    rm -f "$WINEPREFIX/drive_c/bench/latency.log"
    in_wine 'C:\bench\latency.log' 120 'C:\windows\keylogger.exe' &
    logger=$(wait_window "Key Logger" 30) || fail "latency: no key logger window"
    latency_run without "$logger"
    end_window_process "Key Logger"

    end_window_process Keystrand
    rm -f "$WINEPREFIX/drive_c/bench/latency.log"
    in_wine 'C:\bench\latency.log' 300 "$keystrand" &
    main=$(wait_window Keystrand 40) || fail "latency: no main window"
    record_into_key_logger "$main" || fail "latency: the recording did not start"
    sleep 1
    latency_run with "$logger"
    # Releasing End ends the recording: a save dialog shows that the recording ran through the presses.
    xdotool key F4
    if wait_window "Save macro" 15 >/dev/null; then recorded=yes; else recorded=no; fi
    python3 "$here/timing.py" latency "$work" "$recorded" || fail "latency: presses went missing"
    [ "$recorded" = yes ] || fail "latency: End brought no save dialog after the presses"
}

for part in playback memory latency; do
    if [[ $parts == *" $part "* ]]; then
        "$part"
    fi
done
