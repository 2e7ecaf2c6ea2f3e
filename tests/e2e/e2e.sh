#!/usr/bin/env bash
# Runs one end-to-end scenario of keystrand.exe under Wine on a virtual X display.
#   e2e.sh <folder with keystrand.exe> <keylogger.exe> <work folder> <scenario> [scenario arguments]
# The scenario "prefix" makes the Wine prefix that the others share (one at a time): a fresh prefix,
# Keystrand installed with its install script, the key logger in C:\windows. Every Wine command runs under
# a timeout, so that a broken install fails instead of hanging on a message box.
set -euo pipefail

build_dir=$(cd "$1" && pwd)
keylogger=$2
work=$3
scenario=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
install_script="$source_dir/ports/win32/install.sh"

export WINEPREFIX="$work/prefix"
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
export WINEDEBUG=-all
artifacts="$work/artifacts/$scenario"
mkdir -p "$artifacts"

program='C:\Program Files\Keystrand\keystrand.exe'
xvfb_pid=""
started_pids=()

fail() {
    echo "FAIL [$scenario]: $*" >&2
    shot "failure" || true
    exit 1
}

note() {
    echo "[$scenario] $*"
}

session_file="$work/session.env"

cleanup() {
    local pid
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    # A scenario on a display of its own ends the Wine session it started there.
    if [ -n "$xvfb_pid" ]; then
        if [ -d "$WINEPREFIX" ]; then
            timeout 20 wineserver -k 2>/dev/null || true
            timeout 20 wineserver -w 2>/dev/null || true
        fi
        kill "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# The shared session: one display and one running Wine, so that a scenario does not pay Wine's start.
use_session() {
    [ -f "$session_file" ] || fail "no Wine session; run the session_start scenario first"
    # shellcheck disable=SC1090
    source "$session_file"
    export DISPLAY
}

# Starts Xvfb with the given screen size and takes the display number it chose.
start_display() {
    local size=$1 fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" </dev/null >"$artifacts/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local display
    read -r -t 20 display <"$fifo" || fail "Xvfb did not start"
    rm -f "$fifo"
    export DISPLAY=":$display"
    note "display $DISPLAY at $size"
}

shot() {
    [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/$1.png" 2>/dev/null
}

wine_run() {
    timeout "${WINE_TIMEOUT:-60}" wine "$@"
}

# Starts keystrand.exe in the background with the given command-line text; its exit code goes to the file
# named by the first argument.
start_keystrand() {
    local rc_file=$1
    shift
    rm -f "$rc_file"
    (
        set +e
        timeout 120 wine "$program" "$@" >>"$artifacts/keystrand.log" 2>&1
        echo $? >"$rc_file"
    ) &
    started_pids+=($!)
}

# Waits for a top-level window with exactly this title; gives its X id.
wait_window() {
    local title=$1 seconds=${2:-30} id
    for ((i = 0; i < seconds * 4; i++)); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.25
    done
    return 1
}

wait_no_window() {
    local title=$1 seconds=${2:-15}
    for ((i = 0; i < seconds * 4; i++)); do
        if ! xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.25
    done
    return 1
}

wait_exit_code() {
    local rc_file=$1 seconds=${2:-20}
    for ((i = 0; i < seconds * 4; i++)); do
        if [ -s "$rc_file" ]; then
            cat "$rc_file"
            return 0
        fi
        sleep 0.25
    done
    return 1
}

press() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    local key
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
}

# Where the prefix keeps the user's folders, as the install found them.
appdata_dir() { cat "$work/appdata.path"; }
start_menu_dir() { echo "$(appdata_dir)/Microsoft/Windows/Start Menu"; }

# Every scenario starts from an installed program with no macro and no stored setting.
reset_state() {
    rm -f "$(appdata_dir)"/Keystrand/*.mac "$(start_menu_dir)"/*.lnk
    rm -f "$WINEPREFIX/drive_c/windows/keylogger.log"
    wine_run reg delete 'HKCU\Software\Wendmoor\Keystrand' /v MacroFile /f >/dev/null 2>&1 || true
}

scenario_prefix() {
    scenario_session_stop
    rm -rf "$WINEPREFIX" "$work/appdata.path"
    start_display 240x320
    note "wineboot"
    timeout 180 wineboot -i >"$artifacts/wineboot.log" 2>&1 || fail "wineboot failed"
    timeout 120 "$install_script" "$build_dir" >"$artifacts/install.log" 2>&1 || fail "install failed"
    cp "$keylogger" "$WINEPREFIX/drive_c/windows/keylogger.exe"
    local appdata
    appdata=$(wine_run cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
    winepath_dir=$(timeout 20 winepath -u "$appdata")
    [ -d "$winepath_dir/Keystrand" ] || fail "the install made no macro folder in $winepath_dir"
    echo "${winepath_dir%/}" >"$work/appdata.path"
    wine_run reg query 'HKCU\Software\Wendmoor\Keystrand' >/dev/null 2>&1 || fail "the install made no settings key"
    wine_run reg query 'HKCR\.mac' >/dev/null 2>&1 || fail "the install made no .mac association"
    note "prefix ready"
}

scenario_session_start() {
    rm -f "$session_file"
    start_display 240x320
    timeout 20 wineserver -p </dev/null >"$artifacts/wineserver.log" 2>&1 || fail "wineserver did not start"
    # Wine's own start (its desktop process and services) happens here, once.
    wine_run cmd /c exit >/dev/null 2>&1 || fail "Wine does not start"
    printf 'DISPLAY=%s\nsession_xvfb_pid=%s\n' "$DISPLAY" "$xvfb_pid" >"$session_file"
    # The session outlives this scenario.
    xvfb_pid=""
    note "session on $DISPLAY"
}

scenario_session_stop() {
    if [ -f "$session_file" ]; then
        # shellcheck disable=SC1090
        source "$session_file"
        timeout 20 wineserver -k 2>/dev/null || true
        timeout 20 wineserver -w 2>/dev/null || true
        kill "$session_xvfb_pid" 2>/dev/null || true
        rm -f "$session_file"
    fi
}

# Starts, shows the main window with its soft keys, and leaves through Menu, Exit with code 0.
scenario_smoke() {
    use_session
    reset_state
    start_keystrand "$work/smoke.rc"
    local window
    window=$(wait_window Keystrand 40) || fail "no main window"
    sleep 1
    shot main
    press "$window" F2
    sleep 0.5
    shot menu
    press "$window" 4
    local code
    code=$(wait_exit_code "$work/smoke.rc" 20) || fail "the program did not exit after Menu, Exit"
    [ "$code" = 0 ] || fail "exit code $code, not 0"
    wait_no_window Keystrand 5 || fail "the main window is still there"
    note "exited with 0"
}

# One case of the port's own tests (port_tests.exe beside keystrand.exe, with the language modules).
scenario_port() {
    local case_name=$1
    artifacts="$artifacts/$case_name"
    mkdir -p "$artifacts"
    use_session
    set +e
    timeout 90 wine "$build_dir/port_tests.exe" "$case_name" 2>"$artifacts/stderr.log" | tr -d '\r'
    local code=${PIPESTATUS[0]}
    set -e
    [ "$code" = 0 ] || fail "port_tests $case_name exited with $code"
}

[ "$(type -t "scenario_$scenario")" = function ] || fail "no scenario $scenario"
"scenario_$scenario" "$@"
