# Playing a macro: from the menu, from the command line, handed over to the running program, and stopped by
# End. Sourced by e2e.sh.

# Play, then OK on letters.mac in the choose dialog; the letters arrive in order with their spacing.
play_from_menu() {
    press "$1" F1
    local choose
    choose=$(wait_window "Play macro" 15) || fail "Play opened no choose dialog"
    shot choose
    choose_list_entry "$choose" letters.mac || fail "no macro letters.mac to play"
    press "$choose" F1
    expect_letters_played "$fixture_spacing" "the macro did not reach the key logger"
}

# A start of keystrand.exe with a path (as words, as the association passes it) that hands it over and
# ends with 0 within 30 s; what names the start in a failure.
start_and_end() {
    local rc_file=$1 path=$2 what=$3 code
    # shellcheck disable=SC2086
    start_keystrand "$rc_file" $path
    code=$(wait_exit_code "$rc_file" 30) || fail "$what did not end"
    [ "$code" = 0 ] || fail "$what exited with $code"
}

# Play from the menu: Play, then OK on letters.mac in the choose dialog; the keys arrive with their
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
    start_and_end "$work/third.rc" "$path" "the start with a path"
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

# A shortcut on a second start's command line: the start follows it and hands the path it leads to over with
# the request. One that leads nowhere is refused with a notice naming it: the macro that MacroFile names is
# not played (it would be, were the path read from there) and MacroFile stays. One that leads to a macro
# plays that macro, which MacroFile then names.
scenario_handover_shortcut() {
    use_session
    reset_state
    write_macro "stored" '#2,\Windows\keylogger.exe,3000,67,0,3030,67,2,'
    write_macro "linked" "$fixture_macro"
    local stored linked
    stored=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/stored.mac")
    linked=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/linked.mac")
    wine_run reg add 'HKCU\Software\Wendmoor\Keystrand' /v MacroFile /d "$stored" /f >/dev/null 2>&1 ||
        fail "cannot store MacroFile"
    start_keystrand "$work/first.rc"
    local window
    window=$(main_window) || fail "no main window"

    local gone code
    gone=$(timeout 20 winepath -w "$(start_menu_dir)/Gone.lnk")
    start_and_end "$work/gone.rc" "$gone" "the start with a missing shortcut"
    local notice=""
    for ((i = 0; i < 40; i++)); do
        notice=$(xdotool search --onlyvisible --name '^Keystrand$' | grep -vx "$window" | head -n 1 || true)
        [ -n "$notice" ] && break
        sleep 0.25
    done
    [ -n "$notice" ] || fail "no notice for a shortcut that leads nowhere"
    sleep 4
    [ -z "$(logged_letters)" ] || fail "a macro was played for a shortcut that leads nowhere"
    [ "$(setting)" = "$stored" ] || fail "MacroFile is \"$(setting)\", not \"$stored\""
    close_notice "$notice"

    make_link "$(start_menu_dir)/Linked.lnk" "$linked"
    local link
    link=$(timeout 20 winepath -w "$(start_menu_dir)/Linked.lnk")
    start_and_end "$work/linked.rc" "$link" "the start with a shortcut"
    expect_letters_played "$fixture_spacing" "the macro that the shortcut leads to was not played"
    # The shortcut gives the path as the port spells its paths, without the Windows folder's drive letter.
    [ "$(setting)" = "${linked#?:}" ] || fail "MacroFile is \"$(setting)\", not \"${linked#?:}\""
    end_window_process "Key Logger"
    window=$(main_window 10) || fail "no main window"
    leave_through_menu "$window" "$work/first.rc"
}

# Two starts close together, each with a macro of its own: each hand-over plays the macro that it named, so
# the programs of both macros start, whichever start the running Keystrand hears first. The path travels
# with each request; read from MacroFile, both Plays could find the later start's macro there.
scenario_two_handovers() {
    use_session
    reset_state
    write_macro "to logger" '#2,\Windows\keylogger.exe,3000,65,0,3030,65,2,'
    write_macro "to notepad" '#2,\Windows\notepad.exe,3000,66,0,3030,66,2,'
    local first second
    first=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/to logger.mac")
    second=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/to notepad.mac")
    start_keystrand "$work/running.rc"
    local window
    window=$(main_window) || fail "no main window"
    # shellcheck disable=SC2086
    start_keystrand "$work/first.rc" $first
    # shellcheck disable=SC2086
    start_keystrand "$work/second.rc" $second
    local rc code
    for rc in first second; do
        code=$(wait_exit_code "$work/$rc.rc" 30) || fail "the $rc start did not end"
        [ "$code" = 0 ] || fail "the $rc start exited with $code"
    done
    local logger="" notepad=""
    for ((i = 0; i < 60; i++)); do
        [ -n "$logger" ] || logger=$(xdotool search --onlyvisible --name '^Key Logger$' 2>/dev/null | head -n 1 || true)
        [ -n "$notepad" ] || notepad=$(xdotool search --onlyvisible --classname notepad.exe 2>/dev/null | head -n 1 || true)
        [ -n "$logger" ] && [ -n "$notepad" ] && break
        sleep 0.25
    done
    [ -n "$logger" ] || fail "the key logger's macro was not played"
    [ -n "$notepad" ] || fail "Notepad's macro was not played"
    note "both handed-over macros started their programs"
    sleep 4
    end_window_process "Key Logger"
    local id pid
    for id in $(xdotool search --classname notepad.exe 2>/dev/null); do
        pid=$(xdotool getwindowpid "$id" 2>/dev/null || true)
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    window=$(main_window 10) || fail "no main window"
    leave_through_menu "$window" "$work/running.rc"
}
