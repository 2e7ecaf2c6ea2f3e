# Recording a macro as a person does, and playing it through the shortcut that the save made. Sourced by
# e2e.sh.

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
    leave_through_menu "$window" "$work/record.rc"
    end_window_process "Key Logger"

    play_through_shortcut "my demo" "$(recorded_spacing "$macro")" \
        "the shortcut's playback did not reach the key logger"
    [ "$(setting)" = "$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/my demo.mac")" ] ||
        fail "MacroFile is \"$(setting)\""
    end_window_process "Key Logger"
}

# End, then the macro's name typed at once as a person types it: F4 held for 100 ms, the first letter
# 150 ms after its press, no click and no wait for the save dialog. Every letter lands in the dialog's name
# box and none in the recorded program (which gets at most F4's release); OK saves the macro under the name.
# Under the strict-foreground harness it also says when the dialog came to the front.
scenario_name_typed_at_once() {
    use_session
    reset_state
    start_keystrand "$work/typed.rc"
    local window picker logger name=quick logged pressed
    window=$(main_window) || fail "no main window"
    record_into_key_logger "$window" || fail "the recording did not start"
    wait_no_window Keystrand 10 || fail "the main window stays during the recording"
    sleep 1
    press "$logger" a b c
    wait_key_lines 6 10 || fail "the keys did not reach the key logger during the recording"
    logged=$(key_lines)
    pressed=$(host_micros)
    # One command, so that no program's start comes between the keys.
    xdotool keydown F4 sleep 0.1 keyup F4 sleep 0.05 type --delay 80 "$name"
    sleep 0.3
    xdotool key F1
    local i
    for ((i = 0; i < 40; i++)); do
        [ -f "$(appdata_dir)/Keystrand/$name.mac" ] && break
        sleep 0.25
    done
    local after
    after=$(tr -d '\r' <"$keylog" | tail -n +$((logged + 1)) | awk '{print $1, $2}' | tr '\n' ,)
    note "the key logger got after F4: ${after:-nothing}"
    if [ -n "${strict_log:-}" ]; then
        local front
        front=$(awk -v after="$pressed" '$1 > after && $2 == "allowed" && $4 == "keystrand.exe" {print; exit}' "$strict_log")
        [ -n "$front" ] || fail "the save dialog never came to the front: $(awk -v after="$pressed" '$1 > after' "$strict_log" | tr '\n' '|')"
        note "the save dialog in front $((($(cut -d' ' -f1 <<<"$front") - pressed) / 1000)) ms after F4's press: $front"
    fi
    [ -z "$after" ] || [ "$after" = "up 115," ] || fail "keys meant for the save dialog reached the key logger: $after"
    [ -f "$(appdata_dir)/Keystrand/$name.mac" ] ||
        fail "no macro \"$name.mac\"; the macro folder holds: $(ls "$(appdata_dir)/Keystrand" | tr '\n' ' ')"
    local letters
    letters=$(macro_letters "$(read_macro "$name")" | awk '{printf "%s %s,", $2, $3}')
    [ "$letters" = "65 0,65 2,66 0,66 2,67 0,67 2," ] || fail "the macro holds the letters as $letters"
    window=$(main_window 15) || fail "the main window did not come back after saving"
    leave_through_menu "$window" "$work/typed.rc"
    end_window_process "Key Logger"
}
