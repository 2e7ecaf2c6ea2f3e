# Where a playback's keys go: only into the program they are aimed at, once it is in front; the program's
# own keys are never taken for the user's; the host's interruptions stop a playback. Sourced by e2e.sh.

# Every key message that the key logger got, as "kind code" lines.
logged_keys() {
    [ -f "$keylog" ] || return 0
    tr -d '\r' <"$keylog" | awk '{print $1, $2}'
}

# A macro's events as the key logger would log them, as "kind code" lines.
macro_keys() {
    macro_events "$1" | awk '{print ($3 == 2 ? "up" : "down"), $2}'
}

# The gaps between all the key messages that the key logger got, in ms.
logged_all_gaps() {
    tr -d '\r' <"$keylog" | awk '{if (NR > 1) printf "%d ", $3 - last; last = $3}'
}

macro_all_gaps() {
    macro_events "$1" | awk '{if (NR > 1) printf "%d ", $1 - last; last = $1}'
}

# The host's monotonic clock in microseconds, the clock of the key logger's stamps under Wine.
host_micros() {
    python3 -c 'import time; print(int(time.clock_gettime(time.CLOCK_MONOTONIC_RAW) * 1e6))'
}

# Plays a macro file from the command line, as its shortcut does, and waits until the key logger has as many
# key messages as the macro has events and the run has closed itself with 0. Fails naming what it saw.
# While it waits, a choose dialog ("Play macro", opened by F1 in Keystrand's main window) is a key that
# went to Keystrand.
play_whole_macro() {
    local name=$1 macro=$2 path want i
    path=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/$name.mac")
    want=$(macro_events "$macro" | wc -l)
    # shellcheck disable=SC2086
    start_keystrand "$work/$name.rc" $path
    for ((i = 0; i < 240; i++)); do
        xdotool search --onlyvisible --name '^Play macro$' >/dev/null 2>&1 && fail "a played key opened Keystrand's Play"
        [ "$(key_lines)" -ge "$want" ] && [ -s "$work/$name.rc" ] && break
        sleep 0.25
    done
    local got expected
    got=$(logged_keys)
    expected=$(macro_keys "$macro")
    note "the key logger saw: $(tr '\n' ',' <<<"$got")"
    [ "$got" = "$expected" ] || fail "the key logger saw: $(tr '\n' ',' <<<"$got") not $(tr '\n' ',' <<<"$expected")"
    local code
    code=$(wait_exit_code "$work/$name.rc" 10) || fail "the run did not close itself after playing"
    [ "$code" = 0 ] || fail "exit code $code, not 0"
}

# A program slow to show its window: the macro's shortcut starts the key logger, which shows its window 3 s
# later, and the first key is due 1 s after the launch. The first key waits until the window is in front
# (F1 in Keystrand's main window would open Play), then all go, in order, with their recorded gaps.
scenario_slow_target() {
    use_session
    reset_state
    local link="$WINEPREFIX/drive_c/windows/slowlogger.lnk"
    make_link "$link" 'C:\windows\keylogger.exe' '--show-after 3000' || fail "cannot make slowlogger.lnk"
    strings -el "$link" | grep -qx -- '--show-after 3000' || fail "slowlogger.lnk holds no arguments"
    local macro='#2,\Windows\slowlogger.lnk,1000,112,0,1030,112,2,1300,65,0,1330,65,2,1900,66,0,1930,66,2,2500,67,0,2530,67,2,'
    write_macro slow "$macro"
    local attempt launched first gaps expected
    expected=$(macro_all_gaps "$macro")
    for attempt in 1 2; do
        rm -f "$keylog"
        launched=$(host_micros)
        play_whole_macro slow "$macro"
        first=$(tr -d '\r' <"$keylog" | awk 'NR == 1 {print $4}')
        note "first key $(((first - launched) / 1000)) ms after the launch (due at 1000, window shown after 3000)"
        [ $((first - launched)) -ge 3000000 ] || fail "the first key came $(((first - launched) / 1000)) ms after the launch"
        end_window_process "Key Logger"
        gaps=$(logged_all_gaps)
        # One quantum of the desktop's timer clock, with one more play for a tick that a busy host delivered
        # late (as play_menu does).
        lists_match "$gaps" "$expected" 16 && break
        [ "$attempt" = 1 ] && note "gaps $gaps ms: playing once more"
    done
    check_gaps "$gaps" "$expected" 16 "played into a slow program"
}

# The program's own End (F4 on the PC) and soft key (F1) in a macro: the hook passes them on, so the key
# logger gets each press and release, and the keys after F4 still come.
scenario_own_keys_pass() {
    use_session
    reset_state
    local macro='#2,\Windows\keylogger.exe,3000,65,0,3030,65,2,3300,115,0,3330,115,2,3600,66,0,3630,66,2,3900,112,0,3930,112,2,4200,115,0,4500,67,0,4530,67,2,4800,115,2,'
    write_macro own "$macro"
    play_whole_macro own "$macro"
    end_window_process "Key Logger"
}

# The machine going to sleep during a playback that holds Shift: the playback stops, Shift is released into
# the key logger at once, the keys after it never come, and the notice says why. Windows sends the suspend
# to every top-level window; Wine sends none, so host_event.exe sends it as Windows would.
scenario_host_interrupted() {
    use_session
    reset_state
    [ -f "$build_dir/host_event.exe" ] || fail "no host_event.exe beside keystrand.exe"
    # Shift held from 3 s to 12 s, a pressed at 4 s, b at 11 s.
    local macro='#2,\Windows\keylogger.exe,3000,16,0,4000,65,0,4030,65,2,11000,66,0,11030,66,2,12000,16,2,'
    write_macro held "$macro"
    local path
    path=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/held.mac")
    start_keystrand "$work/held.rc" "$path"
    wait_key_lines 3 40 || fail "the macro did not reach the key logger: $(logged_keys | tr '\n' ,)"
    local code=0
    timeout 20 wine "$build_dir/host_event.exe" suspend >/dev/null 2>&1 || code=$?
    [ "$code" = 0 ] || fail "host_event suspend exited with $code"
    # The macro's own release of Shift is due 7 s after a's; 3 s is the stop's.
    wait_key_lines 4 3 || fail "Shift was not released after the suspend: $(logged_keys | tr '\n' ,)"
    local text=""
    for ((i = 0; i < 40; i++)); do
        text=$(timeout 20 wine "$build_dir/host_event.exe" notice 2>/dev/null | tr -d '\r') && [ -n "$text" ] && break
        sleep 0.25
    done
    shot notice
    note "the notice: $(tr '\n' '|' <<<"$text")"
    grep -qx "The computer went to sleep or was locked, so the playback stopped." <<<"$text" ||
        fail "no notice of the stop: $(tr '\n' '|' <<<"$text")"
    # Past the macro's end: nothing more came.
    sleep 8
    local got
    got=$(logged_keys | tr '\n' ,)
    note "the key logger saw: $got"
    [ "$got" = "down 16,down 65,up 65,up 16," ] || fail "the key logger saw: $got"
    end_window_process "Key Logger"
}
