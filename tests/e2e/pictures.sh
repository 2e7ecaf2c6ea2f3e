# The screenshots of the real program: every screen of one road through Keystrand, on a display of the
# given size and in the given language, with a real program (Wine's Notepad) recorded into. Sourced by
# e2e.sh; scripts/pictures.sh runs it for every size and language. It is not a test: a screen that does
# not come is left out and named, and the road goes on.
#   e2e.sh ... pictures <width>x<height> <en|zh> <folder for the pictures>
# Wine draws the windows' frames itself, as Windows does, since no window manager runs. Without a
# notification area on the display Wine shows its icons in a window of its own at the top left: on a
# phone-sized screen it would hide the phone's screen, so it is moved out of the picture there.

# Wine's Notepad, found by its program in any language.
notepad_class=notepad.exe

wait_notepad() {
    local id
    for ((i = 0; i < 120; i++)); do
        id=$(xdotool search --onlyvisible --classname "$notepad_class" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.25
    done
    return 1
}

end_notepad() {
    local id pid
    for id in $(xdotool search --classname "$notepad_class" 2>/dev/null); do
        pid=$(xdotool getwindowpid "$id" 2>/dev/null || true)
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
}

# The picker, notepad.exe picked in "\Windows", and a recording into it: the given keys, End, the name in
# the save dialog, OK. Each screen goes to picture; fails with what did not come in recording_failure.
record_into_notepad() {
    local main=$1 keys=$2 name=$3 before notepad save picker menu_items
    recording_failure="the picker did not open"
    open_menu "$main" || return 1
    before=$(visible_windows)
    pick_menu_item Record || return 1
    picker=$(new_window "$before" 15) || return 1
    recording_failure="the picker shows no notepad.exe in \Windows"
    choose_list_entry "$picker" '\Windows' || return 1
    choose_list_entry "$picker" notepad.exe || return 1
    hide_wine_tray
    picture picker
    press_keys F1
    recording_failure="the picker did not start Notepad"
    notepad=$(wait_notepad) || return 1
    wait_no_window Keystrand 10 || { recording_failure="the main window stays during the recording"; return 1; }
    sleep 1
    # shellcheck disable=SC2086
    press "$notepad" $keys
    before=$(visible_windows)
    press "$notepad" F4
    recording_failure="End brought no save dialog"
    save=$(new_window "$before" 15) || return 1
    activate "$save" || return 1
    xdotool type --delay 80 "$name"
    hide_wine_tray
    picture save
    press "$save" F1
}

# Wine's own stand-in for the notification area goes past the screen's edge on a phone-sized screen. It
# stays mapped, so that it is never taken for a window that a key opened.
hide_wine_tray() {
    [ "$size" != 1024x768 ] || return 0
    local id
    for id in $(xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null); do
        xdotool windowmove "$id" 2000 2000 2>/dev/null || true
    done
}

# Opens a dialog from the main window with a soft key or a menu item, takes its picture and closes it with
# its key:
#   dialog_picture <name> <closing key> <opening soft key> | <name> <closing key> Menu <item>
dialog_picture() {
    local name=$1 close=$2 before dialog menu_items
    if [ "$3" = Menu ]; then
        open_menu "$window" || fail "Menu opened no menu"
        before=$(visible_windows)
        pick_menu_item "$4" || fail "no $4 in the menu"
    else
        before=$(visible_windows)
        press "$window" "$3"
    fi
    if dialog=$(new_window "$before"); then
        hide_wine_tray
        picture "$name"
        press "$dialog" "$close"
        wait_gone "$dialog" 10 || fail "$close did not close the $name dialog"
    else
        missing+=("$name")
    fi
}

scenario_pictures() {
    local size=$1 language=$2 out=$3
    mkdir -p "$out"
    # Wine takes the user interface language from the locale variables, whether or not the host has that
    # locale (bash warns that it has not).
    case "$language" in
    en) unset LC_ALL LANGUAGE && export LANG=C.UTF-8 ;;
    zh) { export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8; } 2>/dev/null ;;
    *) fail "no language $language" ;;
    esac
    # shellcheck disable=SC2034  # the language that the labels are looked for in
    ui_language=$language
    # Wine keeps the screen's size for as long as it runs: this size gets a Wine of its own.
    stop_wine
    start_display "$size"
    reset_state
    wine_run reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 || true
    write_macro "Greeting" "$fixture_macro"
    write_macro "Reply" "$fixture_macro"
    local missing=()
    take_picture() {
        local name="$language-$size-$1"
        sleep "${2:-1}"
        import -window root "$out/$name.png" || missing+=("$1")
        note "$name.png"
    }

    picture() { take_picture "$@"; }
    start_keystrand "$work/pictures.rc"
    local window
    window=$(main_window) || fail "no main window"
    # The state icon comes with the window, in the notification area.
    sleep 2.5
    hide_wine_tray
    picture main

    local menu_items
    open_menu "$window" || fail "Menu opened no menu"
    hide_wine_tray
    picture menu
    press_keys Escape
    sleep 0.5

    local shots=()
    picture() { shots+=("$1"); take_picture "$@"; }
    if ! record_into_notepad "$window" "h i" Hello; then
        note "$recording_failure"
    fi
    for screen in picker save; do
        [[ " ${shots[*]} " == *" $screen "* ]] || missing+=("$screen")
    done
    picture() { take_picture "$@"; }
    end_notepad
    window=$(main_window 15) || fail "the main window did not come back after the recording"

    dialog_picture choose F2 F1
    dialog_picture delete F1 Menu Delete
    dialog_picture about F1 Menu About

    leave_through_menu "$window" "$work/pictures.rc"
    stop_wine
    [ ${#missing[@]} -eq 0 ] || fail "no picture of: ${missing[*]}"
}
