# The screenshots of the real program: every screen of one road through Keystrand, on a display of the
# given size and in the given language. Sourced by e2e.sh; scripts/pictures.sh runs it for every size and
# language. It is not a test: a screen that does not come is left out and named, and the road goes on.
#   e2e.sh ... pictures <width>x<height> <en|zh> <folder for the pictures>

# Opens a dialog from the main window with the given keys, takes its picture and closes it with its key:
#   dialog_picture <name> <closing key> <opening keys>...
dialog_picture() {
    local name=$1 close=$2 before dialog
    shift 2
    before=$(visible_windows)
    press "$window" "$@"
    if dialog=$(new_window "$before"); then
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
    # Wine keeps the screen's size for as long as it runs: this size gets a Wine of its own.
    stop_wine
    start_display "$size"
    reset_state
    write_macro "Greeting" "$fixture_macro"
    write_macro "Reply" "$fixture_macro"
    local missing=()
    picture() {
        local name="$language-$size-$1"
        sleep "${2:-1}"
        import -window root "$out/$name.png" || missing+=("$1")
        note "$name.png"
    }

    start_keystrand "$work/pictures.rc"
    local window
    window=$(main_window) || fail "no main window"
    # The status icon comes with the first tick of its one-second timer.
    picture main 2.5

    press "$window" F2
    picture menu
    press_keys Escape
    sleep 0.5

    local picker="" logger save=""
    if ! on_screen=picture record_macro "$window" "h i" Hello; then
        note "$recording_failure"
        [ -n "$picker" ] || missing+=(picker)
        [ -n "$save" ] || missing+=(save)
    fi
    end_window_process "Key Logger"
    window=$(main_window 15) || fail "the main window did not come back after the recording"

    dialog_picture choose F2 F1
    dialog_picture delete F1 F2 2
    dialog_picture about F1 F2 3

    leave_through_menu "$window" "$work/pictures.rc"
    stop_wine
    [ ${#missing[@]} -eq 0 ] || fail "no picture of: ${missing[*]}"
}
