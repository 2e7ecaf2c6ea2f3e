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

# The start of a recording into the key logger, in any language: Menu, Record from Keystrand's main window;
# in the picker Right moves the location to "\Windows", Down goes to its programs, k picks keylogger.exe;
# OK starts it. Sets picker and logger (the caller's) to their windows, and shows the picker to on_screen
# (a command the caller may name) before OK. Fails, saying which window did not come, when one does not.
record_into_key_logger() {
    local main=$1 before
    activate "$main" || { echo "the main window cannot be activated" >&2; return 1; }
    before=$(visible_windows)
    press_keys F2
    # A closed popup may stay mapped for a while: the picker is the window that comes after the popup.
    new_window "$before" 2 >/dev/null || true
    before=$(visible_windows)
    press_keys 1
    picker=$(new_window "$before" 15) || { echo "Record opened no picker" >&2; return 1; }
    activate "$picker" || { echo "the picker cannot be activated" >&2; return 1; }
    press_keys Right Down k
    ${on_screen:-true} picker
    press_keys F1
    logger=$(wait_window "Key Logger" 30) || { echo "the picker did not launch the key logger" >&2; return 1; }
}
