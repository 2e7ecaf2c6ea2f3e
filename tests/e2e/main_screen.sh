# The main screen: a start and an exit through the menu, the About page, the phone's screen sizes. Sourced
# by e2e.sh.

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
