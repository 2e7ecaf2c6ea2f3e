# The virtual display and its windows, for the end-to-end driver and the Wine benchmarks (sourced).

# Starts Xvfb with the given screen size (WxH), its output appended to the given log, and takes the display
# number it chose: sets DISPLAY and xvfb_pid. Fails when Xvfb did not start.
start_xvfb() {
    local size=$1 log=$2 fifo display
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" </dev/null >>"$log" 2>&1 &
    xvfb_pid=$!
    read -r -t 20 display <"$fifo" || { rm -f "$fifo"; return 1; }
    rm -f "$fifo"
    export DISPLAY=":$display"
}

# Waits for a top-level window with exactly this title; gives its X id.
wait_window() {
    local title=$1 seconds=${2:-30} id
    for ((i = 0; i < seconds * 4; i++)); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.25
    done
    return 1
}

wait_no_window() {
    local title=$1 seconds=${2:-15}
    for ((i = 0; i < seconds * 4; i++)); do
        if ! xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.25
    done
    return 1
}

# Ends the programs that show a window with this title, by their process ids.
end_window_process() {
    local id pid
    for id in $(xdotool search --name "^$1\$" 2>/dev/null); do
        pid=$(xdotool getwindowpid "$id" 2>/dev/null || true)
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    wait_no_window "$1" 10 || true
}

# Makes the window Wine's active one; fails when the window is gone. Without a window manager Wine takes no
# activation from a moved X focus once it has lost it, so the window gets a click at the bottom middle of
# its client area, where the soft-key bar has no key.
activate() {
    local WIDTH=0 HEIGHT=0 X Y SCREEN WINDOW geometry
    geometry=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) || return 1
    eval "$geometry"
    xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT - 4)) click 1 || return 1
    # Wine moves the X focus to the window it activates; keys sent before that go astray.
    for ((i = 0; i < 20; i++)); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && break
        sleep 0.1
    done
    sleep 0.2
}

visible_windows() {
    xdotool search --onlyvisible --name '.*' 2>/dev/null | sort
}

# The visible top-level windows that are not in the given list: the window a key just opened, whatever
# its title is in this language.
new_window() {
    local before=$1 seconds=${2:-15} id
    for ((i = 0; i < seconds * 4; i++)); do
        sleep 0.25
        id=$(comm -13 <(echo "$before") <(visible_windows) | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# Keys for the active window, one by one.
press_keys() {
    local key
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
}

# ---- What a person reads on the screen, and the keys that pick it
# The screen reader (read_screen.exe, its path in screen_reader, set by the script that sources this one)
# reads the open popup menu's items and the focused control of the window in front with its list entries.
# A label is given as the English user interface shows it; under another language (ui_language, en or zh)
# it is looked for as the program's text table translates it.

texts_table="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/resources/texts.tsv"

# The text that the screen shows for the given English one: the program's own translation when the text is
# one of the program's, else the text itself (a file's name reads the same in every language).
shown_text() {
    local shown=""
    if [ "${ui_language:-en}" = zh ]; then
        shown=$(TEXT=$1 awk -F '\t' '$2 == ENVIRON["TEXT"] {print $3; exit}' "$texts_table")
    fi
    echo "${shown:-$1}"
}

# read_screen menu|focus: what the screen reader writes, without carriage returns.
read_screen() {
    local text code=0
    text=$(timeout 20 wine "$screen_reader" "$1" 2>/dev/null) || code=$?
    tr -d '\r' <<<"$text"
    return "$code"
}

# Opens the menu of the window's right soft key (F2 Menu) and waits until its items can be read; sets
# menu_items (the caller's, or a global) to them, one a line, as they read: "1 Record".
open_menu() {
    local i
    activate "$1" || { echo "cannot activate window $1" >&2; return 1; }
    press_keys F2
    for ((i = 0; i < 20; i++)); do
        menu_items=$(read_screen menu) && [ -n "$menu_items" ] && return 0
        sleep 0.25
    done
    echo "F2 opened no menu that can be read" >&2
    return 1
}

# Picks the item of the open menu that reads "<digit> <label>" by its digit. Fails, and closes the menu,
# when no item reads so.
pick_menu_item() {
    local label digit
    label=$(shown_text "$1")
    digit=$(LABEL=$label awk '{digit = $1; sub(/^[^ ]* /, ""); if ($0 == ENVIRON["LABEL"]) {print digit; exit}}' \
        <<<"$menu_items")
    if [ -z "$digit" ]; then
        echo "the menu has no item \"$label\": $(tr '\n' '|' <<<"$menu_items")" >&2
        press_keys Escape
        return 1
    fi
    press_keys "$digit"
}

# Menu, then the item with this label: choose_menu_item <window> <label>.
choose_menu_item() {
    open_menu "$1" && pick_menu_item "$2"
}

# The index of the entry in the focused list that read_screen focus wrote; nothing when the focused
# control is no list or holds no such entry.
entry_index() {
    ENTRY=$2 awk '/^class / {list = tolower($2) == "listbox"; next}
        list && /^entry / {if (substr($0, 7) == ENVIRON["ENTRY"]) {print n + 0; exit} n++}' <<<"$1"
}

# The entries of the focused list, one a line.
focused_entries() {
    read_screen focus | awk '/^class / {list = tolower($2) == "listbox"; next} list && /^entry / {print substr($0, 7)}'
}

# Moves the focus down the dialog to the list that holds the entry, then the list's selection to it with
# Left and Right, as a person moves the phone's spinner list, and reads the list again to see it there.
# Fails when no list of the dialog holds the entry: choose_list_entry <dialog> <entry>.
choose_list_entry() {
    local dialog=$1 entry focus wanted selection moves tries steps key
    entry=$(shown_text "$2")
    activate "$dialog" || { echo "cannot activate window $dialog" >&2; return 1; }
    for ((moves = 0; moves < 8; moves++)); do
        focus=$(read_screen focus) || focus=""
        wanted=$(entry_index "$focus" "$entry")
        if [ -n "$wanted" ]; then
            for ((tries = 0; tries < 3; tries++)); do
                selection=$(sed -n 's/^selection //p' <<<"$focus")
                [ "$selection" = "$wanted" ] && return 0
                steps=$((wanted - selection)) key=Right
                [ "$steps" -lt 0 ] && steps=$((-steps)) key=Left
                for ((; steps > 0; steps--)); do press_keys "$key"; done
                focus=$(read_screen focus) || focus=""
            done
            echo "the list's selection did not come to \"$entry\"" >&2
            return 1
        fi
        press_keys Down
    done
    echo "no list of the dialog holds \"$entry\" (in focus last: $(tr '\n' '|' <<<"$focus"))" >&2
    return 1
}

# Moves the focus down the dialog to the control that shows this text (a check box's label).
focus_control() {
    local dialog=$1 label moves
    label=$(shown_text "$2")
    activate "$dialog" || { echo "cannot activate window $dialog" >&2; return 1; }
    for ((moves = 0; moves < 8; moves++)); do
        read_screen focus | grep -qxF "text $label" && return 0
        press_keys Down
    done
    echo "no control of the dialog shows \"$label\"" >&2
    return 1
}

# The start of a recording into the key logger: Menu, Record from Keystrand's main window; in the picker
# the location "\Windows" and its program keylogger.exe; OK starts it. Sets picker and logger (the
# caller's) to their windows, and shows the picker to on_screen (a command the caller may name) before OK.
# Fails, saying which window did not come, when one does not.
record_into_key_logger() {
    local main=$1 before
    open_menu "$main" || return 1
    # A closed popup may stay mapped for a while: the picker is the window that comes after the popup.
    before=$(visible_windows)
    pick_menu_item Record || return 1
    picker=$(new_window "$before" 15) || { echo "Record opened no picker" >&2; return 1; }
    choose_list_entry "$picker" '\Windows' || return 1
    choose_list_entry "$picker" keylogger.exe || return 1
    ${on_screen:-true} picker
    press_keys F1
    logger=$(wait_window "Key Logger" 30) || { echo "the picker did not launch the key logger" >&2; return 1; }
}
