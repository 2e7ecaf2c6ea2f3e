# Keystrand on a PC's screen: a display of 1024x768 of its own, with a Wine of its own, the shared one
# started again at the end. Sourced by e2e.sh.
#   e2e.sh ... pc_window

# The port's cases that a phone's screen cannot show, then the program itself: a phone-sized window whose
# state icon is in the notification area while it runs; closing the window (Alt+F4, as its close box
# does) ends the program as Exit does, with 0, and takes the icon away.
scenario_pc_window() {
    use_session
    reset_state
    local session_display=$DISPLAY case_name
    stop_wine
    start_display 1024x768
    for case_name in phone_window soft_key_clicks notify_icon; do
        set +e
        timeout 90 wine "$build_dir/port_tests.exe" "$case_name" 2>>"$artifacts/stderr.log" | tr -d '\r'
        local code=${PIPESTATUS[0]}
        set -e
        [ "$code" = 0 ] || fail "port_tests $case_name exited with $code at 1024x768"
    done

    local rc="$work/pc_window.rc" window
    start_keystrand "$rc"
    window=$(main_window) || fail "no main window at 1024x768"
    local WIDTH=0 HEIGHT=0 X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    note "main window at ${X},${Y}, ${WIDTH}x${HEIGHT}"
    [ "$WIDTH" -lt 400 ] && [ "$HEIGHT" -lt 500 ] || fail "the main window is ${WIDTH}x${HEIGHT}, not phone-sized"
    wait_window "Wine System Tray" 10 >/dev/null || fail "no state icon in the notification area"
    shot main
    press "$window" alt+F4
    local code
    code=$(wait_exit_code "$rc" 20) || fail "closing the window did not end the program"
    [ "$code" = 0 ] || fail "closing the window ended the program with $code, not 0"
    wait_no_window "Wine System Tray" 10 || fail "the state icon stays in the notification area after the exit"
    note "phone-sized window, icon in the notification area, closed with 0"

    stop_wine
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    rejoin_shared_session "$session_display"
}
