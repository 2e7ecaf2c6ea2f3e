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
# goes to the file named by the first argument.
start_keystrand() {
    local rc_file=$1
    shift
    rm -f "$rc_file" "$rc_file.pid"
    (
        set +e
        timeout 120 wine "$program" "$@" >>"$artifacts/keystrand.log" 2>&1 &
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

# The main window of the program: the top-level "Keystrand" window with the soft-key bar, not a message box.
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
    local menu_items
    open_menu "$window" || fail "Menu opened no menu"
    shot menu
    pick_menu_item Exit || fail "no Exit in the menu"
    local code
    code=$(wait_exit_code "$work/smoke.rc" 20) || fail "the program did not exit after Menu, Exit"
    [ "$code" = 0 ] || fail "exit code $code, not 0"
    wait_no_window Keystrand 5 || fail "the main window is still there"
    note "exited with 0"
}

# About: Menu, About shows the About page; Done closes it, and so does Back; the program stays until Menu,
# Exit ends it with 0.
scenario_about() {
    use_session
    reset_state
    start_keystrand "$work/about.rc"
    local window about
    window=$(main_window) || fail "no main window"
    about=$(open_about "$window") || fail "About opened no window"
    sleep 1
    local picture="$artifacts/about.png"
    import -window root "$picture"
    # The page's lines: the red title and the text below it are drawn on the dialog's plain background.
    [ "$(colours "$picture" 100 60 40)" -ge 3 ] || fail "the About page is blank"
    press "$about" F1
    wait_gone "$about" 10 || fail "Done did not close the About page"
    check_still_running "$window" "$work/about.rc" Done
    about=$(open_about "$window") || fail "About opened no window the second time"
    press "$about" Escape
    wait_gone "$about" 10 || fail "Back did not close the About page"
    check_still_running "$window" "$work/about.rc" Back
    leave_through_menu "$window" "$work/about.rc"
}

# Menu, About from the main window; gives the X id of the page, the one window that it adds (it has no title).
open_about() {
    local before menu_items
    open_menu "$1" || return 1
    before=$(visible_windows)
    pick_menu_item About || return 1
    new_window "$before" 10
}

check_still_running() {
    xdotool search --onlyvisible --name '^Keystrand$' | grep -q "^$1\$" || fail "the main window is gone after $3"
    [ ! -s "$2" ] || fail "the program ended with the About page's $3"
}

# A macro recorded into the key logger as a person records one, in any language: Menu, Record; the key
# logger picked in "\Windows"; the keys typed into it; End; the name typed into the save dialog, then the
# given keys there, then OK. The main window is hidden during the recording. Sets picker, logger and save
# (the caller's); each screen goes to on_screen (a shot unless the caller names another command). Fails
# with what did not come in recording_failure.
#   record_macro <main window> "<keys for the key logger>" <name> [keys in the save dialog before OK]...
record_macro() {
    local main=$1 keys=$2 name=$3 logged before
    shift 3
    local on_screen=${on_screen:-shot}
    recording_failure="the recording did not start"
    record_into_key_logger "$main" || return 1
    recording_failure="the main window stays during the recording"
    wait_no_window Keystrand 10 || return 1
    sleep 1
    logged=$(key_lines)
    # shellcheck disable=SC2086
    press "$logger" $keys
    recording_failure="the keys did not reach the key logger during the recording"
    wait_key_lines $((logged + 2 * $(wc -w <<<"$keys"))) 10 || return 1
    before=$(visible_windows)
    press "$logger" F4
    recording_failure="End brought no save dialog"
    save=$(new_window "$before" 15) || return 1
    recording_failure="cannot activate the save dialog"
    activate "$save" || return 1
    xdotool type --delay 80 "$name"
    [ $# -eq 0 ] || press "$save" "$@"
    $on_screen save
    press "$save" F1
}

# Record: Menu, Record; pick the key logger in "\Windows"; type a, b, c into it; End; name the macro
# "my demo" (Back takes back a mistyped letter); the file, its shortcut and the main window are there.
# Then the shortcut plays the macro into a fresh key logger with the recorded spacing, and the program that
# the shortcut started closes itself.
scenario_record_and_play_link() {
    use_session
    reset_state
    start_keystrand "$work/record.rc"
    local window
    window=$(main_window) || fail "no main window"
    local picker logger save
    record_macro "$window" "a b c" "my demox" Escape || fail "$recording_failure"
    window=$(main_window 15) || fail "the main window did not come back after saving"
    local macro
    macro=$(read_macro "my demo") || fail "no macro file \"my demo.mac\""
    note "recorded: $macro"
    case "$macro" in
    '#2,\Windows\keylogger.exe,'*) ;;
    *) fail "the macro does not start with its target: $macro" ;;
    esac
    local events letters
    events=$(macro_events "$macro")
    letters=$(macro_letters "$macro" | awk '{printf "%s %s,", $2, $3}')
    [ "$letters" = "65 0,65 2,66 0,66 2,67 0,67 2," ] || fail "the macro holds the letters as $letters"
    awk '$2 == 115 {exit 1}' <<<"$events" || fail "End is in the macro"
    awk '$2 == 112 {exit 1}' <<<"$events" || fail "the release of the soft key that started the recording is in the macro"
    awk '$1 + 0 < last {exit 1} {last = $1 + 0}' <<<"$events" || fail "the offsets go back in time"
    [ -f "$(start_menu_dir)/my demo.lnk" ] || fail "no Start Menu shortcut \"my demo.lnk\""
    # The hook stamps each key when it sees it, the key logger when it receives it: the gaps agree.
    check_gaps "$(macro_gaps "$macro")" "$(logged_gaps)" 15 "recorded against received"
    local recorded_spacing
    recorded_spacing=$(macro_letters "$macro" | awk '$3 == 0 {if (first == "") first = $1; printf "%d ", $1 - first}')
    leave_through_menu "$window" "$work/record.rc"
    end_window_process "Key Logger"

    rm -f "$keylog"
    local link
    link=$(timeout 20 winepath -w "$(start_menu_dir)/my demo.lnk")
    note "opening $link"
    wine_run start "$link" >/dev/null 2>&1 || fail "the shortcut did not open"
    expect_letters_played "$recorded_spacing" "the shortcut's playback did not reach the key logger"
    wait_no_window Keystrand 15 || fail "the program did not close itself after playing"
    [ "$(setting)" = "$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/my demo.mac")" ] ||
        fail "MacroFile is \"$(setting)\""
    end_window_process "Key Logger"
}

# Play, then OK on the only macro of the choose dialog; the letters arrive in order with their spacing.
play_from_menu() {
    press "$1" F1
    local choose
    choose=$(wait_window "Play macro" 15) || fail "Play opened no choose dialog"
    shot choose
    choose_list_entry "$choose" letters.mac || fail "no macro letters.mac to play"
    press "$choose" F1
    expect_letters_played "$fixture_spacing" "the macro did not reach the key logger"
}

# Play from the menu: Play, then OK on the only macro of the choose dialog; the keys arrive with their
# spacing and the program stays.
scenario_play_menu() {
    use_session
    reset_state
    write_macro "letters" "$fixture_macro"
    start_keystrand "$work/play.rc"
    local window
    window=$(main_window) || fail "no main window"
    play_from_menu "$window"
    # One quantum of the desktop's timer clock (15.6 ms). A tick that a busy host delivers late moves one
    # key by more than that; such a run gets one more play, a playback that keeps missing fails.
    local expected
    expected=$(macro_gaps "$fixture_macro")
    if ! lists_match "$(logged_gaps)" "$expected" 16; then
        note "gaps $(logged_gaps) ms: playing once more"
        end_window_process "Key Logger"
        rm -f "$keylog"
        play_from_menu "$window"
    fi
    check_gaps "$(logged_gaps)" "$expected" 16 "played from the menu"
    window=$(main_window 10) || fail "the main window is gone after playing from the menu"
    end_window_process "Key Logger"
    leave_through_menu "$window" "$work/play.rc"
}

# A macro path with blanks on the command line: stored whole as MacroFile, played, and the program exits
# with 0 on its own.
scenario_play_command_line() {
    use_session
    reset_state
    write_macro "play me" "$fixture_macro"
    local path
    path=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/play me.mac")
    # shellcheck disable=SC2086
    start_keystrand "$work/line.rc" $path
    # The program closes its window one second after the last key. Wine adds about two more: with no window
    # manager to answer, it waits that long for the closing window's withdrawal (traced with +event). The
    # exit itself moves by a few hundred ms on a busy machine.
    local last_key="" ended=""
    for ((i = 0; i < 1200; i++)); do
        [ -z "$last_key" ] && [ "$(logged_letters | wc -l)" -ge 6 ] && last_key=$(date +%s%3N)
        if [ -s "$work/line.rc" ]; then
            ended=$(date +%s%3N)
            break
        fi
        sleep 0.05
    done
    [ -n "$last_key" ] || fail "the macro did not reach the key logger"
    [ -n "$ended" ] || fail "the program did not exit after playing"
    note "exited $((ended - last_key)) ms after the last key"
    [ $((ended - last_key)) -ge 2500 ] && [ $((ended - last_key)) -le 4000 ] ||
        fail "exited $((ended - last_key)) ms after the last key, not about a second"
    check_letter_order
    check_spacing "$fixture_spacing"
    local code
    code=$(cat "$work/line.rc")
    [ "$code" = 0 ] || fail "exit code $code, not 0"
    [ "$(setting)" = "$path" ] || fail "MacroFile is \"$(setting)\", not \"$path\""
    end_window_process "Key Logger"
}

# A second start hands over to the running program and exits with 0: without a path it only brings it to
# the front; with a path it stores the path and the running program plays it.
scenario_second_start() {
    use_session
    reset_state
    write_macro "second" "$fixture_macro"
    start_keystrand "$work/first.rc"
    local window
    window=$(main_window) || fail "no main window"
    start_keystrand "$work/second.rc"
    local code
    code=$(wait_exit_code "$work/second.rc" 30) || fail "the second start did not end"
    [ "$code" = 0 ] || fail "the second start exited with $code"
    [ "$(xdotool search --onlyvisible --name '^Keystrand$' | wc -l)" = 1 ] || fail "not one main window"
    [ ! -s "$work/first.rc" ] || fail "the first program ended"
    [ -z "$(logged_letters)" ] || fail "a start without a path played something"

    local path
    path=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/second.mac")
    # shellcheck disable=SC2086
    start_keystrand "$work/third.rc" $path
    code=$(wait_exit_code "$work/third.rc" 30) || fail "the start with a path did not end"
    [ "$code" = 0 ] || fail "the start with a path exited with $code"
    expect_letters_played "$fixture_spacing" "the running program did not play the handed-over macro"
    [ "$(setting)" = "$path" ] || fail "MacroFile is \"$(setting)\""
    [ ! -s "$work/first.rc" ] || fail "the running program ended after playing a handed-over macro"
    end_window_process "Key Logger"
    window=$(main_window 10) || fail "no main window"
    leave_through_menu "$window" "$work/first.rc"
}

# A Play handed over while the running macro holds a key down: the key is released at once, before the
# handed-over macro's keys, so the key logger sees every press released; the auto-play run then closes.
scenario_handover_mid_key() {
    use_session
    reset_state
    # a is held from 3 s to 9 s after the launch; the handed-over macro types c.
    write_macro "hold" '#2,\Windows\keylogger.exe,3000,65,0,9000,65,2,'
    write_macro "next" '#2,\Windows\keylogger.exe,2000,67,0,2030,67,2,'
    local hold next
    hold=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/hold.mac")
    next=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/next.mac")
    start_keystrand "$work/hold.rc" "$hold"
    wait_letters 1 40 || fail "the first macro did not press a"
    local handed
    handed=$(date +%s%3N)
    start_keystrand "$work/next.rc" "$next"
    local code
    code=$(wait_exit_code "$work/next.rc" 30) || fail "the start with the second path did not end"
    [ "$code" = 0 ] || fail "the second start exited with $code"
    wait_letters 4 40 || fail "the key logger saw: $(logged_letters | awk '{printf "%s %s,", $1, $2}')"
    local got
    got=$(logged_letters | awk '{printf "%s %s,", $1, $2}')
    note "the key logger saw: $got"
    [ "$got" = "down 65,up 65,down 67,up 67," ] || fail "the key logger saw: $got"
    local released
    released=$(logged_letters | awk '$1 == "up" && $2 == 65 {print $3; exit}')
    local pressed
    pressed=$(logged_letters | awk '$1 == "down" && $2 == 65 {print $3; exit}')
    note "a released $((released - pressed)) ms after its press (the macro holds it 6000 ms)"
    [ $((released - pressed)) -lt 5000 ] || fail "a was released only $((released - pressed)) ms after its press"
    code=$(wait_exit_code "$work/hold.rc" 30) || fail "the auto-play run did not close after the handed-over macro"
    [ "$code" = 0 ] || fail "exit code $code, not 0"
    note "handed over $(($(date +%s%3N) - handed)) ms before the run ended"
    end_window_process "Key Logger"
}

# End (F4 on the PC) stops a playback: a long macro types into the key logger, F4 comes midway; no letter is
# pressed after F4 arrives, every press has its release, and the auto-play run closes about a second later.
scenario_end_stops_playback() {
    use_session
    reset_state
    # a, b and c in turn, one every 100 ms for 8 s from 3 s after the launch, each held 60 ms.
    local macro='#2,\Windows\keylogger.exe,' i
    for ((i = 0; i < 80; i++)); do
        macro+="$((3000 + 100 * i)),$((65 + i % 3)),0,$((3060 + 100 * i)),$((65 + i % 3)),2,"
    done
    write_macro "long" "$macro"
    local path
    path=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/long.mac")
    start_keystrand "$work/long.rc" "$path"
    wait_letters 20 40 || fail "the macro did not reach the key logger"
    # F4 arrives between the two stamps; the key logger stamps keys with the host's raw monotonic clock.
    local before after
    before=$(date +%s%3N)
    xdotool key F4
    after=$(date +%s%3N)
    local arrived
    arrived=$(python3 -c 'import time; print(int(time.clock_gettime(time.CLOCK_MONOTONIC_RAW) * 1e6))')
    local code ended
    code=$(wait_exit_code "$work/long.rc" 20) || fail "the program did not close after End"
    ended=$(date +%s%3N)
    [ "$code" = 0 ] || fail "exit code $code, not 0"
    local later
    later=$(logged_letters | awk -v arrived="$arrived" '$1 == "down" && $4 > arrived + 100000' | wc -l)
    note "$(logged_letters | grep -c '^down') letters pressed, $later after F4; closed $((ended - after)) to $((ended - before)) ms after F4"
    [ "$later" = 0 ] || fail "$later letters were pressed after F4"
    [ "$(logged_letters | grep -c '^down')" -lt 80 ] || fail "the whole macro played"
    local unreleased
    unreleased=$(logged_letters | awk '$1 == "down" {held[$2]++} $1 == "up" && held[$2] > 0 {held[$2]--}
        END {for (k in held) if (held[k] > 0) printf "%s ", k}')
    [ -z "$unreleased" ] || fail "pressed and never released: $unreleased"
    [ "$(logged_letters | grep -c '^down')" = "$(logged_letters | grep -c '^up')" ] || fail "presses and releases differ"
    # One second, and Wine's wait for the closing window's withdrawal (see play_command_line).
    [ $((ended - before)) -ge 1000 ] && [ $((ended - after)) -le 4500 ] ||
        fail "closed $((ended - after)) to $((ended - before)) ms after F4, not about a second"
    end_window_process "Key Logger"
}

# Delete: Menu, Delete; the check box deletes the selected macro and its shortcut after Yes; Done.
scenario_delete() {
    use_session
    reset_state
    write_macro "alpha" "$fixture_macro"
    write_macro "beta" "$fixture_macro"
    # Each shortcut opens its own macro, so that deleting the macro takes it along.
    make_link "$(start_menu_dir)/alpha.lnk" "$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/alpha.mac")" ||
        fail "cannot make alpha.lnk"
    make_link "$(start_menu_dir)/beta.lnk" "$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/beta.mac")" ||
        fail "cannot make beta.lnk"
    start_keystrand "$work/delete.rc"
    local window
    window=$(main_window) || fail "no main window"
    choose_menu_item "$window" Delete || fail "no Menu, Delete"
    local dialog
    dialog=$(wait_window "Delete macros" 15) || fail "Delete opened no dialog"
    shot delete
    # beta.mac in the list, then the check box, which space presses.
    choose_list_entry "$dialog" beta.mac || fail "no macro beta.mac to delete"
    focus_control "$dialog" Delete || fail "no check box Delete"
    press_keys space
    local question
    for ((i = 0; i < 40; i++)); do
        question=$(xdotool search --onlyvisible --name '^Keystrand$' | grep -v "^$window\$" | head -n 1 || true)
        [ -n "$question" ] && break
        sleep 0.25
    done
    [ -n "$question" ] || fail "no question before deleting"
    sleep 1
    note "question $question: $(xdotool getwindowgeometry "$question" | tr '\n' ' ')"
    shot question
    # Y answers Yes. The box takes keys only some time after it shows, so Y goes again until the box is
    # gone; a Y that reaches the dialog instead does nothing there.
    for ((i = 0; i < 10; i++)); do
        xdotool search --onlyvisible --name '^Keystrand$' | grep -q "^$question\$" || break
        press_keys y
        sleep 1
    done
    sleep 1
    local left
    left=$(cd "$(appdata_dir)/Keystrand" && ls -- *.mac 2>/dev/null | tr '\n' ' ')
    local links
    links=$(cd "$(start_menu_dir)" && ls -- *.lnk 2>/dev/null | tr '\n' ' ')
    note "left: $left / $links"
    [ "$(wc -w <<<"$left")" = 1 ] || fail "macros left: $left"
    [ "$left" = "alpha.mac " ] || fail "beta was chosen, yet $left is left"
    [ "${left% }" = "${links% }" ] && fail "the shortcut of the deleted macro is still there: $links"
    [ "${left%.mac }.lnk " = "$links" ] || fail "shortcuts left: $links, macros left: $left"
    press "$dialog" F1
    wait_no_window "Delete macros" 10 || fail "Done did not close the delete dialog"
    leave_through_menu "$window" "$work/delete.rc"
}

# Saving a macro under the name of a Start Menu entry that is not its own: Keystrand's shortcut stays as it
# was. A notice says why, the save dialog stays open, and no Keystrand.mac is written.
scenario_save_beside_foreign_link() {
    use_session
    reset_state
    local link
    link="$(start_menu_dir)/Keystrand.lnk"
    make_link "$link" "$program" || fail "cannot make Keystrand.lnk"
    cp "$link" "$artifacts/Keystrand.lnk.before"
    start_keystrand "$work/foreign.rc"
    local window
    window=$(main_window) || fail "no main window"
    # shellcheck disable=SC2034  # set by record_macro
    local picker logger save
    record_macro "$window" a Keystrand || fail "$recording_failure"
    # The main window is hidden while the save dialog is open: the one window titled Keystrand is the notice.
    local notice=""
    for ((i = 0; i < 40; i++)); do
        notice=$(xdotool search --onlyvisible --name '^Keystrand$' | head -n 1 || true)
        [ -n "$notice" ] && break
        sleep 0.25
    done
    [ -n "$notice" ] || fail "no notice for a name that the Start Menu already holds"
    sleep 1
    shot notice
    # A closed box stays mapped for about a second: Return goes again only when the box did not go, since
    # a second Return would reach the save dialog as OK.
    close_notice "$notice"
    visible_windows | grep -q "^$save\$" || fail "the save dialog closed with the notice"
    cmp -s "$link" "$artifacts/Keystrand.lnk.before" || fail "Keystrand.lnk was changed"
    [ ! -e "$(appdata_dir)/Keystrand/Keystrand.mac" ] || fail "Keystrand.mac was written"
    note "Keystrand.lnk kept, nothing written"
    press "$save" F2
    wait_gone "$save" 10 || fail "Cancel did not close the save dialog"
    [ "$(xdotool search --onlyvisible --name '^Keystrand$' | wc -l)" -le 1 ] || fail "a notice came again"
    window=$(main_window 15) || fail "the main window did not come back after Cancel"
    leave_through_menu "$window" "$work/foreign.rc"
    end_window_process "Key Logger"
    cmp -s "$link" "$artifacts/Keystrand.lnk.before" || fail "Keystrand.lnk was changed after Cancel"
}

# Not installed, as for a user other than the one who installed, or a copy run from a folder: no settings
# key, no macro folder, no association, no language modules beside the program. It starts with its own
# English texts and soft keys and makes the key and the folder. A macro path in quotes (as an association's
# "%1", drag and drop or "Open with" pass it) plays, and the run closes itself.
scenario_not_installed() {
    use_session
    reset_state
    timeout 120 "$install_script" --uninstall >>"$artifacts/install.log" 2>&1 || fail "uninstall failed"
    wine_run reg query 'HKCU\Software\Wendmoor\Keystrand' >/dev/null 2>&1 && fail "the uninstall left the settings key"
    wine_run reg query 'HKCR\.mac' >/dev/null 2>&1 && fail "the uninstall left the association"
    local folder
    folder="$(appdata_dir)/Keystrand"
    rm -rf "$folder"
    local bare="$WINEPREFIX/drive_c/bare kit"
    mkdir -p "$bare"
    cp "$build_dir/keystrand.exe" "$bare/"
    program='C:\bare kit\keystrand.exe'
    start_keystrand "$work/bare.rc"
    local window
    window=$(main_window) || fail "no main window without the language modules"
    sleep 2
    shot bare
    [ "$(pixel "$artifacts/bare.png" 120 314)" = "#204080" ] || fail "no soft-key bar without the language modules"
    wine_run reg query 'HKCU\Software\Wendmoor\Keystrand' >/dev/null 2>&1 || fail "the program made no settings key"
    [ -d "$folder" ] || fail "the program made no macro folder"
    leave_through_menu "$window" "$work/bare.rc"
    wait_no_window Keystrand 10 || fail "the main window is still there"

    # Wine quotes a word with blanks on the command line that it makes.
    wine_run reg delete 'HKCU\Software\Wendmoor\Keystrand' /f >/dev/null 2>&1 || fail "cannot delete the settings key"
    printf '%s' "$fixture_macro" | iconv -f UTF-8 -t UTF-16LE >"$bare/my macro.mac"
    local path='C:\bare kit\my macro.mac'
    start_keystrand "$work/bare.rc" "$path"
    expect_letters_played "$fixture_spacing" "the quoted path played nothing into the key logger"
    local code
    code=$(wait_exit_code "$work/bare.rc" 20) || fail "the run did not close itself after playing"
    [ "$code" = 0 ] || fail "exit code $code, not 0"
    [ "$(setting)" = "$path" ] || fail "MacroFile is \"$(setting)\", not \"$path\""
    end_window_process "Key Logger"
    rm -rf "$bare"
    timeout 120 "$install_script" "$build_dir" >>"$artifacts/install.log" 2>&1 || fail "install failed"
}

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

# The phone's screen classes on displays of their own: the main window fills the screen above the soft-key
# bar, and the state icon is in the notification area (Wine's own window for it, with no tray on the
# display), not drawn on the screen. Wine keeps the screen's size for as long as it runs, so each size gets
# a Wine of its own, and the shared one comes back at the end.
scenario_screens() {
    use_session
    reset_state
    local session_display=$DISPLAY
    local size
    for size in 176x220 320x240; do
        stop_wine
        start_display "${size}"
        local rc="$work/screens-$size.rc"
        start_keystrand "$rc"
        local window
        window=$(main_window) || fail "no main window at $size"
        sleep 2.5
        local picture="$artifacts/main-$size.png"
        import -window root "$picture"
        local width=${size%x*} height=${size#*x}
        [ "$(pixel "$picture" $((width / 2)) $((height - 6)))" = "#204080" ] ||
            fail "no soft-key bar at the bottom of the $size screen"
        wait_window "Wine System Tray" 10 >/dev/null || fail "no state icon in the notification area on $size"
        leave_through_menu "$window" "$rc"
        wait_no_window "Wine System Tray" 10 || fail "the state icon stays in the notification area after the exit"
        stop_wine
        kill "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
        note "$size: bar in place, state icon in the notification area, exit 0"
    done
    rejoin_shared_session "$session_display"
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
