# The saved macros: a name that the Start Menu already holds, and deleting a macro with its shortcut.
# Sourced by e2e.sh.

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
