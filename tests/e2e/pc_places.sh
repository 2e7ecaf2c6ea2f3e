# The PC's places as Windows has them: the Start Menu that Windows' Start list shows (the user's and all
# users' Programs folders as one tree), and one Keystrand for all sessions that the setup sees. Sourced by
# e2e.sh.

shared_programs="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"

# Opens the picker from the main window: Menu, Record. Sets picker (the caller's).
open_picker() {
    local before menu_items
    open_menu "$1" || fail "Menu opened no menu"
    before=$(visible_windows)
    pick_menu_item Record || fail "no Record in the menu"
    picker=$(new_window "$before" 15) || fail "Record opened no picker"
    activate "$picker" || fail "cannot activate the picker"
}

# The picker's Start Menu holds all users' programs, where the setup put Keystrand's own entry and where
# most programs are. A program folder there that Windows customised (its desktop.ini hidden and a system
# file) is entered and shows its shortcut, not the desktop.ini. Picking Keystrand's own entry is refused;
# the key logger's shortcut there starts a recording; the macro's shortcut lands in the user's Programs
# folder, where the Start list shows it, and plays the macro again through the same shortcut.
scenario_start_menu_all_users() {
    use_session
    reset_state
    local tools="$shared_programs/Quill Tools"
    rm -rf "$tools"
    mkdir -p "$tools"
    make_link "$tools/Logger.lnk" 'C:\windows\keylogger.exe' || fail "cannot make Logger.lnk"
    printf '[.ShellClassInfo]\r\nIconResource=C:\\windows\\keylogger.exe,0\r\n' >"$tools/desktop.ini"
    # Wine passes quotes on to cmd escaped: the commands go through a batch file.
    local batch="$WINEPREFIX/drive_c/windows/temp/customise.cmd"
    printf '@cd /d "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Quill Tools"\r\n@attrib +h desktop.ini\r\n@attrib +s desktop.ini\r\n@attrib desktop.ini\r\n' \
        >"$batch"
    wine_run cmd /c 'C:\windows\temp\customise.cmd' 2>/dev/null | tr -d '\r' >"$artifacts/attrib.log" || true
    rm -f "$batch"
    # The flags come before the path.
    awk '/desktop.ini/ {flags = substr($0, 1, index($0, "C:\\") - 1); if (flags ~ /S/ && flags ~ /H/) found = 1}
        END {exit !found}' "$artifacts/attrib.log" ||
        fail "desktop.ini is not a hidden system file: $(cat "$artifacts/attrib.log")"
    start_keystrand "$work/places.rc"
    local window picker
    window=$(main_window) || fail "no main window"
    open_picker "$window"
    shot picker

    # In the Start Menu's programs: Keystrand's own shortcut.
    local before notice
    choose_list_entry "$picker" Keystrand.lnk || fail "no Keystrand.lnk among the Start Menu's programs"
    before=$(visible_windows)
    press_keys F1
    notice=$(new_window "$before" 15) || fail "picking Keystrand's own Start Menu entry brought no notice"
    wait_window "Key Logger" 1 >/dev/null && fail "Keystrand's entry started the key logger"
    shot refused
    close_notice "$notice"
    visible_windows | grep -q "^$picker\$" || fail "the picker closed with the notice"
    note "Keystrand's own entry is in the Start Menu, and refused"

    # The folder "Quill Tools" shows its shortcut and not its desktop.ini.
    local entries
    choose_list_entry "$picker" 'Quill Tools\Logger.lnk' ||
        fail "no Quill Tools\Logger.lnk among the Start Menu's programs: $(focused_entries | tr '\n' '|')"
    entries=$(focused_entries)
    note "the Start Menu's programs: $(tr '\n' '|' <<<"$entries")"
    ! grep -qi 'desktop\.ini$' <<<"$entries" || fail "the picker lists a desktop.ini"
    press_keys F1
    local logger save
    logger=$(wait_window "Key Logger" 30) || fail "the shortcut in all users' programs did not start the key logger"
    wait_no_window Keystrand 10 || fail "the main window stays during the recording"
    sleep 1
    press "$logger" a b c
    wait_key_lines 6 10 || fail "the keys did not reach the key logger during the recording"
    before=$(visible_windows)
    press "$logger" F4
    save=$(new_window "$before" 15) || fail "End brought no save dialog"
    activate "$save" || fail "cannot activate the save dialog"
    xdotool type --delay 80 "from everyone"
    press "$save" F1
    window=$(main_window 15) || fail "the main window did not come back after saving"

    local macro
    macro=$(read_macro "from everyone") || fail "no macro file \"from everyone.mac\""
    note "recorded: $macro"
    case "$macro" in
    '#2,\users\'*'\Start Menu\Programs\Quill Tools\Logger.lnk,'*) ;;
    *) fail "the macro does not name the shortcut in the Start Menu's programs: $macro" ;;
    esac
    [ -f "$(start_menu_dir)/from everyone.lnk" ] || fail "no \"from everyone.lnk\" in the user's Programs folder"
    [ ! -e "$(start_menu_dir)/../from everyone.lnk" ] || fail "the shortcut went to the Start Menu's root"
    leave_through_menu "$window" "$work/places.rc"
    end_window_process "Key Logger"

    play_through_shortcut "from everyone" "$(recorded_spacing "$macro")" \
        "the macro did not play through the shortcut in all users' programs"
    end_window_process "Key Logger"
    rm -rf "$tools"
}

# Two starts at the same moment, as a double click on a shortcut gives them: one takes this session's
# instance and shows the main window, the other waits for that window, hands over and exits with 0.
scenario_two_starts_at_once() {
    use_session
    reset_state
    # Both Wine processes start together: the first in a subshell, waited for only until its process is
    # there (a wait on a program would last as long as the program).
    start_keystrand "$work/first.rc" &
    local first_start=$!
    start_keystrand "$work/second.rc"
    wait "$first_start"
    started_pids+=("$(cat "$work/first.rc.pid")")
    local window
    window=$(main_window) || fail "no main window"
    local ended="" code
    for ((i = 0; i < 120; i++)); do
        if [ -s "$work/first.rc" ]; then ended=first; break; fi
        if [ -s "$work/second.rc" ]; then ended=second; break; fi
        sleep 0.25
    done
    [ -n "$ended" ] || fail "neither start handed over"
    code=$(cat "$work/$ended.rc")
    [ "$code" = 0 ] || fail "the start that handed over exited with $code"
    sleep 2
    [ "$(xdotool search --onlyvisible --name '^Keystrand$' | wc -l)" = 1 ] || fail "not one main window"
    local running=first
    [ "$ended" = first ] && running=second
    [ ! -s "$work/$running.rc" ] || fail "both starts ended"
    note "the $ended start handed over to the $running"
    leave_through_menu "$window" "$work/$running.rc"
}
