#!/usr/bin/env bash
# The key latency that a hook adds under Wine, all in one run: letters typed into the key logger by the
# typist (a Windows program that presses through the desktop's input, as a person's keys arrive), with no
# hook, beside an empty low-level hook of our own, and while keystrand.exe records them. Prints one row
# each: median, 95th percentile and worst, in ms from the press leaving the typist to the logger's key
# message; then whether End brought the save dialog after the presses. Before the recording, the port's
# hook in one process (port_hook_latency.exe): the same three ways, the recording a stand-in, in whole ms.
#   hook_latency.sh <mingw-w64 build tree> <work folder>
set -euo pipefail
win32=$(cd "$1" && pwd)
work=$2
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
keys=${HOOK_LATENCY_KEYS:-200}

fail() {
    echo "[hook latency] FAILED: $*" >&2
    exit 1
}

cleanup() {
    timeout 20 wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# Reads the menu's and the picker's labels for record_into_key_logger.
screen_reader=$win32/ports/win32/read_screen.exe
for tool in ports/win32/keystrand-setup.exe tests/e2e/keylogger.exe bench/wine/typist.exe ports/win32/read_screen.exe \
    ports/win32/port_hook_latency.exe; do
    [ -f "$win32/$tool" ] || fail "no $win32/$tool: build it first"
done
start_xvfb 240x320 "$log" || fail "Xvfb did not start"
if [ ! -f "$WINEPREFIX/drive_c/Program Files/Keystrand/keystrand.exe" ]; then
    timeout 180 wineboot -i >>"$log" 2>&1 || fail "wineboot failed (see $log)"
fi
timeout 120 sh "$top/ports/win32/install.sh" "$win32/ports/win32" >>"$log" 2>&1 || fail "the install failed (see $log)"
cp "$win32/tests/e2e/keylogger.exe" "$win32/bench/wine/typist.exe" "$WINEPREFIX/drive_c/windows/"
timeout 60 wineserver -w || fail "Wine did not end after the install"
timeout 20 wineserver -p >>"$log" 2>&1 || fail "wineserver did not start"
mkdir -p "$WINEPREFIX/drive_c/bench"

in_wine() {
    local keylog=$1 seconds=$2
    shift 2
    (cd "$WINEPREFIX/drive_c" && KEYLOGGER_LOG="$keylog" timeout "$seconds" wine "$@" >>"$log" 2>&1)
}

# Types into the logger window and prints the row: type_into <what> <logger window>.
type_into() {
    local what=$1 logger=$2
    activate "$logger" || fail "$what: cannot activate the key logger"
    in_wine '' 120 'C:\windows\typist.exe' type "$keys" 40 "C:\\bench\\$what.presses" || fail "$what: the typist failed"
    sleep 1
    cp "$WINEPREFIX/drive_c/bench/$what.log" "$work/$what.log" || fail "$what: nothing logged"
    cp "$WINEPREFIX/drive_c/bench/$what.presses" "$work/$what.presses"
    python3 - "$work/$what.presses" "$work/$what.log" "$what" <<'PY' || fail "$what: presses went missing"
import statistics, sys
sent = [line.split() for line in open(sys.argv[1]) if line.strip()]
got = [line.split() for line in open(sys.argv[2], errors="replace") if line.startswith("down ")]
if len(got) != len(sent) or any(s[0] != g[1] for s, g in zip(sent, got)):
    print(f"{sys.argv[3]}: {len(got)} of {len(sent)} presses logged, or out of order", file=sys.stderr)
    sys.exit(1)
ms = sorted((int(g[3]) - int(s[1])) / 1000 for s, g in zip(sent, got))
print(f"latency|{sys.argv[3]}|median {statistics.median(ms):.2f} ms|p95 {ms[int(len(ms) * 0.95)]:.2f} ms|"
      f"worst {ms[-1]:.2f} ms|{len(ms)} keys")
PY
}

start_logger() {
    local what=$1
    rm -f "$WINEPREFIX/drive_c/bench/$what.log"
    # Not holding the caller's output open: the caller takes the window's id from it.
    in_wine "C:\\bench\\$what.log" 300 'C:\windows\keylogger.exe' >/dev/null &
    wait_window "Key Logger" 30 || fail "$what: no key logger window"
}

logger=$(start_logger no-hook)
type_into no-hook "$logger"
end_window_process "Key Logger"

# The empty hook goes by itself, well before the recording's run.
in_wine '' 60 'C:\windows\typist.exe' hook 25 &
hook_pid=$!
sleep 2
logger=$(start_logger empty-hook)
type_into empty-hook "$logger"
end_window_process "Key Logger"
wait "$hook_pid" || fail "the empty hook did not go in or out"

# The port's hook in one process, from the build tree beside keystrand.exe and its language modules.
(cd "$WINEPREFIX/drive_c" && timeout 120 wine "$win32/ports/win32/port_hook_latency.exe" 2>>"$log" | tr -d '\r') ||
    fail "in process: keys went missing (see $log)"

rm -f "$WINEPREFIX/drive_c/bench/recording.log"
in_wine 'C:\bench\recording.log' 300 'C:\Program Files\Keystrand\keystrand.exe' &
main=$(wait_window Keystrand 40) || fail "recording: no main window"
record_into_key_logger "$main" || fail "recording: the recording did not start"
sleep 1
type_into recording "$logger"
xdotool key F4
if wait_window "Save macro" 15 >/dev/null; then
    echo "latency|recording|End brought the save dialog"
else
    fail "recording: End brought no save dialog after the presses"
fi
