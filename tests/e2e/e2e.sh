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
screen_reader="$build_dir/read_screen.exe"
# shellcheck source=x_windows.sh
source "$here/x_windows.sh"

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
    # The programs this scenario started, and the key loggers they started in turn.
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    if [ -n "${DISPLAY:-}" ] && [ "$scenario" != session_start ]; then
        end_window_process "Key Logger" 2>/dev/null || true
        wait_no_window Keystrand 10 2>/dev/null || true
    fi
    # The prefix scenario ends the Wine it started; a scenario on a display of its own ends that display.
    if [ -n "$xvfb_pid" ]; then
        if [ "$scenario" = prefix ] && [ -d "$WINEPREFIX" ]; then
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

# Starts Xvfb with the given screen size for this scenario.
start_display() {
    start_xvfb "$1" "$artifacts/xvfb.log" || fail "Xvfb did not start"
    note "display $DISPLAY at $1"
}

shot() {
    [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/$1.png" 2>/dev/null
}

wine_run() {
    timeout "${WINE_TIMEOUT:-60}" wine "$@"
}

# Starts keystrand.exe in the background with the given words as its command line (Wine quotes a word
# with blanks, so a path with blanks goes as separate words, as the association passes it); its exit code
# goes to the file named by the first argument. It is ended after KEYSTRAND_LIFETIME seconds (120 unless
# set), so that a scenario that loses it does not wait for ever.
start_keystrand() {
    local rc_file=$1
    shift
    rm -f "$rc_file" "$rc_file.pid"
    (
        set +e
        timeout "${KEYSTRAND_LIFETIME:-120}" wine "$program" "$@" >>"$artifacts/keystrand.log" 2>&1 &
        echo $! >"$rc_file.pid"
        wait $!
        echo $? >"$rc_file"
    ) &
    for ((i = 0; i < 40; i++)); do
        [ -s "$rc_file.pid" ] && break
        sleep 0.05
    done
    started_pids+=("$(cat "$rc_file.pid")")
}

# Under Wine without a window manager a destroyed dialog's X window stays mapped for about a second, so
# that a window's going is waited for, never looked at once.
wait_gone() {
    for ((i = 0; i < $2 * 4; i++)); do
        visible_windows | grep -q "^$1\$" || return 0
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

# Makes the window the active one and presses the keys.
press() {
    local window=$1
    shift
    activate "$window" || fail "cannot activate window $window"
    press_keys "$@"
}

# Where the prefix keeps the user's folders, as the install found them.
appdata_dir() { cat "$work/appdata.path"; }
# The phone's Start Menu on the PC: the user's Programs folder, which Windows' Start list shows.
start_menu_dir() { echo "$(appdata_dir)/Microsoft/Windows/Start Menu/Programs"; }

keylog="$WINEPREFIX/drive_c/windows/keylogger.log"

# Every scenario starts from an installed program with no macro, no stored setting and no key logged.
reset_state() {
    if ! wine_run reg query 'HKCR\.mac' >/dev/null 2>&1 || [ ! -f "$WINEPREFIX/drive_c/Program Files/Keystrand/keystrand.exe" ]; then
        timeout 120 "$install_script" "$build_dir" >>"$artifacts/install.log" 2>&1 || fail "install failed"
    fi
    rm -f "$(appdata_dir)"/Keystrand/*.mac "$(start_menu_dir)"/*.lnk "$keylog"
    wine_run reg delete 'HKCU\Software\Wendmoor\Keystrand' /v MacroFile /f >/dev/null 2>&1 || true
}

# A shell link, as an installer makes one: make_link <link, a Unix path> <target, a Windows path> [arguments].
make_link() {
    wine_run wscript //nologo "$(timeout 20 winepath -w "$here/make_link.vbs")" \
        "$(timeout 20 winepath -w "$1")" "$2" "${@:3}" >/dev/null 2>&1 && [ -f "$1" ]
}

# A macro file as the program writes it: UTF-16LE, no byte-order mark.
write_macro() {
    printf '%s' "$2" | iconv -f UTF-8 -t UTF-16LE >"$(appdata_dir)/Keystrand/$1.mac"
}

read_macro() {
    iconv -f UTF-16LE -t UTF-8 "$(appdata_dir)/Keystrand/$1.mac"
}

# A macro's events, one a line: "offset key flags" (flags 0 for a press, 2 for a release).
macro_events() {
    awk -F, '{for (i = 3; i + 2 <= NF; i += 3) print $i, $(i + 1), $(i + 2)}' <<<"$1"
}

# The events of the letters a, b and c (65, 66, 67) in a macro.
macro_letters() {
    macro_events "$1" | awk '$2 >= 65 && $2 <= 67'
}

setting() {
    wine_run reg query 'HKCU\Software\Wendmoor\Keystrand' /v MacroFile 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *MacroFile *REG_SZ *//p'
}

# The letters a, b and c (65, 66, 67) that the key logger saw, as "kind key tick" lines.
logged_letters() {
    [ -f "$keylog" ] || return 0
    tr -d '\r' <"$keylog" | awk '$2 >= 65 && $2 <= 67'
}

# How many lines the key logger wrote: a press or a release each.
key_lines() {
    if [ -f "$keylog" ]; then tr -d '\r' <"$keylog" | grep -c . || true; else echo 0; fi
}

wait_key_lines() {
    local count=$1 seconds=$2
    for ((i = 0; i < seconds * 4; i++)); do
        [ "$(key_lines)" -ge "$count" ] && return 0
        sleep 0.25
    done
    return 1
}

wait_letters() {
    local count=$1 seconds=${2:-30}
    for ((i = 0; i < seconds * 4; i++)); do
        [ "$(logged_letters | wc -l)" -ge "$count" ] && return 0
        sleep 0.25
    done
    return 1
}

# The letters arrived as pressed and released, in this order: a, b, c.
check_letter_order() {
    local got
    got=$(logged_letters | awk '{printf "%s %s,", $1, $2}')
    [ "$got" = "down 65,up 65,down 66,up 66,down 67,up 67," ] || fail "the key logger saw: $got"
}

# The spacing of the letters' presses, in ms from the first, matches the given one within the tolerance.
check_spacing() {
    local expected=$1 tolerance=${2:-250}
    local got
    got=$(logged_letters | awk '$1 == "down" {if (first == "") first = $3; printf "%d ", $3 - first}')
    note "presses at $got ms, recorded at $expected ms"
    lists_match "$got" "$expected" "$tolerance" || fail "presses at $got ms, not at $expected ms (within $tolerance)"
}

# The six letters of a played macro reach the key logger, in order and with the given spacing; the second
# argument says what failed when they do not arrive.
expect_letters_played() {
    wait_letters 6 40 || fail "$2"
    check_letter_order
    check_spacing "$1"
}

# The presses of a macro's letters, in ms from the first: the spacing it was recorded with.
recorded_spacing() {
    macro_letters "$1" | awk '$3 == 0 {if (first == "") first = $1; printf "%d ", $1 - first}'
}

# Opens a macro's Start Menu shortcut as a person does: its letters reach a fresh key logger with the
# given spacing, and the program that the shortcut started closes itself. The last argument says what
# failed when they do not arrive.
play_through_shortcut() {
    local name=$1 spacing=$2 what=$3 link
    rm -f "$keylog"
    link=$(timeout 20 winepath -w "$(start_menu_dir)/$name.lnk")
    note "opening $link"
    wine_run start "$link" >/dev/null 2>&1 || fail "the shortcut \"$name.lnk\" did not open"
    expect_letters_played "$spacing" "$what"
    wait_no_window Keystrand 15 || fail "the program did not close itself after playing"
}

# Two lists of numbers are as long as each other, not empty, and match number by number within the
# tolerance.
lists_match() {
    awk -v got="$1" -v want="$2" -v tol="$3" 'BEGIN {
        n = split(got, g, " "); m = split(want, w, " ");
        if (n != m || n == 0) exit 1;
        for (i = 1; i <= n; i++) { d = g[i] - w[i]; if (d < -tol || d > tol) exit 1 }
    }'
}

# The gaps between the letters' events (presses and releases) as the key logger received them, in ms.
logged_gaps() {
    logged_letters | awk '{if (NR > 1) printf "%d ", $3 - last; last = $3}'
}

# The gaps between the letters' events in a macro's text, in ms.
macro_gaps() {
    macro_letters "$1" | awk '{if (NR > 1) printf "%d ", $1 - last; last = $1}'
}

# Two lists of gaps match, gap by gap, within the tolerance in ms.
check_gaps() {
    local got=$1 expected=$2 tolerance=$3 what=$4
    note "$what: gaps $got ms, expected $expected ms (within $tolerance)"
    lists_match "$got" "$expected" "$tolerance" || fail "$what: gaps $got ms, not $expected ms (within $tolerance)"
}

# Presses Return on a notice until it goes. A closed box stays mapped for about a second: Return goes again
# only when the box did not go, since a second Return would reach the window below it.
close_notice() {
    local notice=$1 i
    for ((i = 0; i < 5; i++)); do
        press_keys Return
        wait_gone "$notice" 4 && return 0
    done
    fail "OK did not close the notice"
}

# After a scenario on a display and a Wine of its own: back to the shared display, and the shared Wine
# started again.
rejoin_shared_session() {
    export DISPLAY=$1
    timeout 20 wineserver -p </dev/null >"$artifacts/wineserver.log" 2>&1 || fail "the shared Wine did not start again"
    wine_run cmd /c exit >/dev/null 2>&1 || fail "the shared Wine did not start again"
}

# The main window of the program: the top-level "Keystrand" window with the soft-key bar, not a message box.
main_window() {
    wait_window Keystrand "${1:-40}"
}

leave_through_menu() {
    local window=$1 rc_file=$2
    choose_menu_item "$window" Exit || fail "no Menu, Exit"
    local code
    code=$(wait_exit_code "$rc_file" 20) || fail "the program did not exit after Menu, Exit"
    [ "$code" = 0 ] || fail "exit code $code, not 0"
}

# A macro of the key logger: a, b and c pressed 600 ms apart, each held 30 ms, the first 3 s after the
# launch so that the logger is in front by then.
fixture_macro='#2,\Windows\keylogger.exe,3000,65,0,3030,65,2,3600,66,0,3630,66,2,4200,67,0,4230,67,2,'
fixture_spacing='0 600 1200'

# The colour of one pixel of a screenshot, as #RRGGBB.
pixel() {
    convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | awk 'NR == 2 {print $3}'
}

# How many colours a square of a screenshot holds.
colours() {
    convert "$1" -crop "$2x$2+$3+$4" -format %k info:
}

stop_wine() {
    timeout 20 wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
}

# One case of the port's own tests (port_tests.exe beside keystrand.exe, with the language modules).
scenario_port() {
    local case_name=$1
    artifacts="$artifacts/$case_name"
    mkdir -p "$artifacts"
    use_session
    set +e
    timeout 90 wine "$build_dir/port_tests.exe" "$case_name" "${@:2}" 2>"$artifacts/stderr.log" | tr -d '\r'
    local code=${PIPESTATUS[0]}
    set -e
    [ "$code" = 0 ] || fail "port_tests $case_name exited with $code"
}

# ---- The strict-foreground harness (strict_foreground.exe beside keystrand.exe): while it runs, Wine refuses
# every switch to the front that Windows would refuse, and its log (strict_log) has a line for each decision.

strict_log=""

start_strict_foreground() {
    strict_log="$artifacts/strict_foreground.log"
    local out="$artifacts/strict_foreground.out" log_path i
    rm -f "$strict_log" "$out"
    log_path=$(timeout 20 winepath -w "$strict_log")
    timeout 600 wine "$build_dir/strict_foreground.exe" "$log_path" >"$out" 2>&1 &
    strict_pid=$!
    started_pids+=("$strict_pid")
    for ((i = 0; i < 80; i++)); do
        grep -q "ready" "$out" 2>/dev/null && break
        grep -q "not strict" "$out" 2>/dev/null && fail "the harness is not strict: $(tr -d '\r' <"$out" | tr '\n' '|')"
        kill -0 "$strict_pid" 2>/dev/null || fail "the harness did not start: $(tr -d '\r' <"$out" | tr '\n' '|')"
        sleep 0.25
    done
    grep -q "ready" "$out" || fail "the harness did not become ready"
    note "$(tr -d '\r' <"$out" | head -n 1)"
}

stop_strict_foreground() {
    local out="$artifacts/strict_foreground.out" i
    kill -0 "$strict_pid" 2>/dev/null || fail "the harness stopped during the scenario"
    wine_run "$build_dir/strict_foreground.exe" --stop >/dev/null 2>&1 || fail "the harness could not be told to stop"
    for ((i = 0; i < 40; i++)); do
        kill -0 "$strict_pid" 2>/dev/null || break
        sleep 0.25
    done
    note "$(tr -d '\r' <"$out" | tail -n 1)"
    local refused
    refused=$(awk '$2 == "refused"' "$strict_log" | grep -v "Strict foreground probe" || true)
    [ -z "$refused" ] || note "refused: $(tr -d '\r' <<<"$refused" | tr '\n' '|')"
}

# A scenario once more under the harness: strict_foreground <scenario> [its arguments].
scenario_strict_foreground() {
    local inner=$1
    shift
    [ "$(type -t "scenario_$inner")" = function ] || fail "no scenario $inner"
    artifacts="$artifacts/$inner"
    mkdir -p "$artifacts"
    use_session
    start_strict_foreground
    "scenario_$inner" "$@"
    stop_strict_foreground
}

# The scenarios, by road.
# shellcheck source=session.sh
source "$here/session.sh"
# shellcheck source=main_screen.sh
source "$here/main_screen.sh"
# shellcheck source=recording.sh
source "$here/recording.sh"
# shellcheck source=playing.sh
source "$here/playing.sh"
# shellcheck source=library.sh
source "$here/library.sh"
# shellcheck source=pictures.sh
source "$here/pictures.sh"
# shellcheck source=setup.sh
source "$here/setup.sh"
# shellcheck source=keys.sh
source "$here/keys.sh"
# shellcheck source=pc_places.sh
source "$here/pc_places.sh"
# shellcheck source=pc_window.sh
source "$here/pc_window.sh"
# shellcheck source=roads.sh
source "$here/roads.sh"

[ "$(type -t "scenario_$scenario")" = function ] || fail "no scenario $scenario"
"scenario_$scenario" "$@"
