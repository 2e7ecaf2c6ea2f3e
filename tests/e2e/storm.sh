#!/usr/bin/env bash
# A seeded storm of a person's keys and requests against the real keystrand.exe under Wine, with the key
# logger as the program that the macros type into. Each seed plans a few episodes (storm.py): macros of
# close keys handed over to the running Keystrand by a second start, another macro handed over while one
# plays, the user's keys, End at the plan's moments, recordings with their save dialog. Each episode is
# judged from the key logger's log, the saved macro and the trace that each keystrand.exe writes
# (KEYSTRAND_TRACE, on the key logger's clock; storm.py names the rules): once the user's End is decided no
# key of that playback is injected but the releases of what it held; no state fault; the state is Playing
# exactly while a playback runs; a handed-over macro ends the one before it before its own keys; every
# played press has its release; no F4 stays down; a played key never lands anywhere but the key logger; a
# recording holds the user's keys in the order typed and none of a playback's; Keystrand comes back to its
# main window. At the end the run prints the hook's figures that each keystrand.exe wrote
# (KEYSTRAND_HOOK_FIGURES) and the machine's load. A failing seed prints itself and its plan, to be run
# again alone.
#   storm.sh <folder with keystrand.exe> <keylogger.exe> <work folder> storm [--seed N]... [--seeds FIRST COUNT]
#            [--episodes N]
# Every other scenario of e2e.sh (prefix, session_start, session_stop) runs through it too, so that a
# script can make its own prefix and session.

# Sourced by nothing: it sources e2e.sh at its end, which sets what the functions below read (work,
# build_dir, keylog, artifacts) and runs the scenario.
# shellcheck disable=SC2154
storm_python="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/storm.py"

# The key logger's clock (the host's raw monotonic clock) in microseconds.
storm_micros() {
    python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW) // 1000)'
}

# Notes a moment of the episode on the key logger's clock.
storm_moment() {
    echo "$1 $(storm_micros)" >>"$storm_moments"
}

# Presses End and notes the moments at which xdotool was started and at which it had handed the press and
# the release to the X server.
storm_end() {
    python3 -c 'import subprocess, sys, time
now = lambda: time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW) // 1000
print("end_begin", now())
subprocess.run(["xdotool", "key", "F4"], check=True)
print("end", now())' >>"$storm_moments"
}

# Waits until the key logger got a played key of the macro with this name (A: A to M and F1; B: N to Z).
storm_wait_first() {
    local name=$1 deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ -f "$keylog" ] && tr -d '\r' <"$keylog" | awk -v name="$name" '
            $7 == "4b534d4b" && ((name == "A" && (($2 >= 65 && $2 <= 77) || $2 == 112)) ||
                                 (name == "B" && $2 >= 78 && $2 <= 90)) {found = 1; exit}
            END {exit !found}' && return 0
        sleep 0.02
    done
    return 1
}

storm_sleep_ms() {
    sleep "$(awk -v ms="$1" 'BEGIN {printf "%.3f", ms / 1000}')"
}

# The key logger's log has not grown for the given seconds.
storm_quiet() {
    local seconds=$1 before after
    before=$(key_lines)
    sleep "$seconds"
    after=$(key_lines)
    [ "$before" = "$after" ]
}

# Back to idle: the second starts have ended, no notice nor choose dialog is up, the main window is shown
# and the key logger's log is quiet. Says what it found on stdout when it is not so.
storm_idle() {
    local rc i text
    for rc in "$work"/storm-handover-*.rc.pid; do
        [ -f "$rc" ] || continue
        wait_exit_code "${rc%.pid}" 30 >/dev/null || echo "a second start did not end"
    done
    for ((i = 0; i < 60; i++)); do
        xdotool search --onlyvisible --name '^Keystrand$' >/dev/null 2>&1 && break
        sleep 0.5
    done
    [ "$i" -lt 60 ] || echo "the main window did not come back within 30 s"
    for ((i = 0; i < 20; i++)); do
        storm_quiet 1 && break
    done
    [ "$i" -lt 20 ] || echo "the key logger kept getting keys for 20 s after the main window came back"
    if text=$(timeout 20 wine "$build_dir/host_event.exe" notice 2>/dev/null | tr -d '\r') && [ -n "$text" ]; then
        # A notice is no broken rule by itself; it is counted and named in the summary.
        echo "$storm_seed/$storm_episode notice: $(tr '\n' '|' <<<"$text")" >>"$work/storm-notices"
        storm_close_notice || echo "the notice did not close: $(tr '\n' '|' <<<"$text")"
    fi
    if xdotool search --onlyvisible --name '^Play macro$' >/dev/null 2>&1; then
        echo "Keystrand's choose dialog opened: a played F1 reached Keystrand's main window"
        press_keys Escape
    fi
}

# Runs one step of the plan (a line of storm.py plan).
storm_step() {
    local step=$1 words path
    read -r -a words <<<"$step"
    case "${words[0]}" in
    handover)
        path="$storm_folder_windows\\storm${words[1]}$storm_episode.mac"
        storm_moment "handover:${words[1]}"
        # shellcheck disable=SC2086
        storm_start "$work/storm-handover-${words[1]}.rc" handover $path
        ;;
    launch)
        # The shortcut's road: Keystrand started with the macro's path plays it and closes itself.
        path="$storm_folder_windows\\storm${words[1]}$storm_episode.mac"
        storm_moment "handover:${words[1]}"
        # shellcheck disable=SC2086
        storm_start "$work/storm-launch.rc" launch $path
        ;;
    leave)
        storm_main=$(main_window 10) && choose_menu_item "$storm_main" Exit >/dev/null &&
            wait_exit_code "$work/storm.rc" 20 >/dev/null || echo "Menu, Exit did not end the running Keystrand"
        ;;
    wait_exit)
        local code
        if code=$(wait_exit_code "$work/storm-launch.rc" 40); then
            [ "$code" = 0 ] || echo "the run started with the macro's path exited with $code"
        else
            echo "the run started with the macro's path did not close itself"
        fi
        ;;
    resident) storm_start_keystrand >/dev/null ;;
    wait_logger) wait_window "Key Logger" 30 >/dev/null || echo "the playback did not start the key logger" ;;
    wait_first) storm_wait_first "${words[1]}" || echo "macro ${words[1]} did not begin within 30 s" ;;
    sleep) storm_sleep_ms "${words[1]}" ;;
    type)
        storm_moment type
        xdotool key --delay 20 "${words[@]:1}"
        ;;
    end) storm_end ;;
    record) storm_record "${words[1]}" "${words[@]:2}" ;;
    idle) storm_idle ;;
    *) echo "no step ${words[0]}" ;;
    esac
}

# A recording into the key logger: Menu, Record, the key logger picked; the keys typed with the given gap
# in ms; End; the macro named storm<seed>x<episode> in the save dialog; OK.
storm_record() {
    # record_into_key_logger sets picker and logger.
    # shellcheck disable=SC2034
    local gap=$1 picker logger save count=$(($# - 1))
    shift
    storm_main=$(main_window 10) || echo "no main window to record from"
    record_into_key_logger "$storm_main" >/dev/null || {
        echo "the recording did not start"
        return
    }
    wait_no_window Keystrand 10 || echo "the main window stays during the recording"
    activate "$logger" || echo "cannot activate the key logger"
    xdotool key --delay "$gap" "$@"
    wait_key_lines $((2 * count)) 10 || echo "the typed keys did not all reach the key logger"
    xdotool key F4
    save=$(wait_window "$(shown_text 'Save macro')" 15) || {
        echo "End brought no save dialog"
        return
    }
    activate "$save" || echo "cannot activate the save dialog"
    xdotool type --delay 80 "storm${storm_seed}x$storm_episode"
    sleep 0.3
    press_keys F1
}

# One seed's episodes in turn; stops at the first episode that breaks a rule. Prints the seed, its plan and
# what broke, and returns 1, when one does.
storm_seed_run() {
    local seed=$1 plan line
    storm_seed=$seed
    storm_failure=""
    storm_problems="$work/storm-problems"
    plan=$(python3 "$storm_python" plan "$seed" "$storm_episodes" "$(appdata_dir)/Keystrand") ||
        fail "storm.py made no plan for seed $seed"
    storm_episode=0
    while IFS= read -r line; do
        if [[ $line == episode* ]]; then
            [ "$storm_episode" = 0 ] || storm_judge "$seed" || break
            [ "$storm_episode" = 0 ] || note "seed $seed episode $storm_episode: $((SECONDS - storm_began)) s"
            storm_began=$SECONDS
            storm_episode=$(awk '{print $2}' <<<"$line")
            end_window_process "Key Logger"
            rm -f "$keylog" "$work"/storm-handover-*.rc "$work"/storm-handover-*.rc.pid "$work"/storm-launch.rc*
            storm_moments="$work/storm-moments"
            : >"$storm_moments"
            : >"$storm_problems"
            storm_moment episode
            continue
        fi
        storm_step "$line" </dev/null >>"$storm_problems"
    done <<<"$plan"$'\n'"episode end"
    [ -z "$storm_failure" ] && return 0
    {
        echo "storm: seed $seed FAILED in episode $storm_failure_episode (replay: --seed $seed --episodes $storm_episodes):"
        awk '{print "  " $0}' <<<"$storm_failure"
        echo "  the plan:"
        awk '{print "    " $0}' <<<"$plan"
    } >&2
    cp "$keylog" "$artifacts/seed$seed-keylogger.log" 2>/dev/null || true
    cp "$storm_moments" "$artifacts/seed$seed-moments" 2>/dev/null || true
    mkdir -p "$artifacts/seed$seed-trace" && cp "$storm_trace_dir"/* "$artifacts/seed$seed-trace/" 2>/dev/null || true
    storm_recover
    return 1
}

# Judges the episode that just ran; sets storm_failure and returns 1 when it broke a rule.
storm_judge() {
    local seed=$1 verdict
    storm_failure=""
    sleep 0.5
    storm_still_running >>"$storm_problems"
    storm_moment judged
    verdict=$(python3 "$storm_python" check "$seed" "$storm_episodes" "$storm_episode" "$keylog" "$storm_moments" \
        "$storm_trace_dir" "$artifacts/seed$seed-episode$storm_episode-figures.json" \
        "$(appdata_dir)/Keystrand/storm${seed}x$storm_episode.mac" 2>&1) || true
    storm_failure=$(printf '%s\n%s\n' "$(cat "$storm_problems")" "$verdict" | grep -v '^$' || true)
    storm_failure_episode=$storm_episode
    # Every episode's log and moments stay, for the figures of a run (how long after End the last key came).
    cp "$keylog" "$artifacts/seed$seed-episode$storm_episode-keylogger.log" 2>/dev/null || true
    cp "$storm_moments" "$artifacts/seed$seed-episode$storm_episode-moments" 2>/dev/null || true
    [ -z "$storm_failure" ] && return 0
    shot "seed$seed-episode$storm_episode" || true
    storm_failure+=$'\n'"(the windows shown then: $(storm_window_names))"
    return 1
}

# Closes Keystrand's notice as a person does: makes it the active window (it may have come up behind the
# program in front, and the main window has the same title), then OK.
storm_close_notice() {
    local place left top width height id i WIDTH HEIGHT X Y SCREEN WINDOW
    for ((i = 0; i < 5; i++)); do
        place=$(timeout 20 wine "$build_dir/host_event.exe" notice-place 2>/dev/null | tr -d '\r') || return 0
        read -r left top width height <<<"$place"
        for id in $(xdotool search --onlyvisible --name '^Keystrand$' 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)"
            if [ "$X" = "$left" ] && [ "$Y" = "$top" ] && [ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ]; then
                activate "$id" && press_keys Return
                break
            fi
        done
        sleep 0.5
    done
    ! timeout 20 wine "$build_dir/host_event.exe" notice >/dev/null 2>&1
}

# The titles of the visible windows, each with its size and place, and which has the X focus.
storm_window_names() {
    local id focus WIDTH HEIGHT X Y SCREEN WINDOW
    focus=$(xdotool getwindowfocus 2>/dev/null || true)
    for id in $(visible_windows); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)"
        printf '"%s" (%sx%s+%s+%s%s) ' "$(xdotool getwindowname "$id" 2>/dev/null)" "$WIDTH" "$HEIGHT" "$X" "$Y" \
            "$([ "$id" = "$focus" ] && echo ', focus')"
    done
}

# After a failed seed: the key loggers ended, no dialog left, and a running Keystrand with its main window.
storm_recover() {
    end_window_process "Key Logger"
    local i
    for ((i = 0; i < 5; i++)); do
        timeout 20 wine "$build_dir/host_event.exe" notice >/dev/null 2>&1 || break
        storm_close_notice || true
    done
    if xdotool search --onlyvisible --name '^Play macro$' >/dev/null 2>&1; then press_keys Escape; fi
    if [ -s "$work/storm.rc" ] || ! storm_main=$(main_window 15); then
        end_window_process Keystrand
        storm_start_keystrand
    fi
}

# Starts keystrand.exe as start_keystrand does (exit code file, then its command line), with a trace file
# and a file for the hook's figures of its own, named by the start's number and its role (resident,
# handover, launch): storm-trace/<n>-<role>.trace and .figures.
storm_start() {
    local rc_file=$1 role=$2 name
    shift 2
    storm_starts=$((storm_starts + 1))
    name="$storm_starts-$role"
    KEYSTRAND_TRACE="$storm_trace_windows\\$name.trace" KEYSTRAND_HOOK_FIGURES="$storm_trace_windows\\$name.figures" \
        start_keystrand "$rc_file" "$@"
}

# The Keystrand that the episodes hand over to, for the whole storm: start_keystrand's time-out of two
# minutes would end it in the middle of a run. Its exit code goes to storm.rc.
storm_start_keystrand() {
    KEYSTRAND_LIFETIME=7200 storm_start "$work/storm.rc" resident
    storm_main=$(main_window) || fail "no main window"
}

# The Keystrand of the storm still runs; when it ended, says so and starts it again.
storm_still_running() {
    [ -s "$work/storm.rc" ] || return 0
    echo "Keystrand ended during the episode, with exit code $(cat "$work/storm.rc")"
    storm_start_keystrand >/dev/null
}

scenario_storm() {
    local seeds=() seed failed=() ran=0
    storm_episodes=3
    while [ $# -gt 0 ]; do
        case "$1" in
        --seed) seeds+=("$2") && shift 2 ;;
        --seeds) mapfile -t -O "${#seeds[@]}" seeds < <(seq "$2" $(($2 + $3 - 1))) && shift 3 ;;
        --episodes) storm_episodes=$2 && shift 2 ;;
        *) fail "storm: unknown argument $1" ;;
        esac
    done
    [ ${#seeds[@]} -gt 0 ] || seeds=("$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')")
    use_session
    reset_state
    export KEYLOGGER_EXTRA_INFO=1
    rm -f "$(appdata_dir)"/Keystrand/storm*.mac "$work/storm-notices"
    storm_folder_windows=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand")
    storm_trace_dir="$work/storm-trace"
    rm -rf "$storm_trace_dir"
    mkdir -p "$storm_trace_dir"
    storm_trace_windows=$(timeout 20 winepath -w "$storm_trace_dir")
    storm_starts=0
    # Every episode's files are this run's.
    rm -rf "$artifacts"/seed*
    storm_start_keystrand
    for seed in "${seeds[@]}"; do
        ran=$((ran + 1))
        storm_seed_run "$seed" || failed+=("$seed")
        note "seed $seed: $([ -z "$storm_failure" ] && echo passed || echo FAILED)"
    done
    note "storm: $ran seeds run, ${#failed[@]} failed${failed[*]:+: ${failed[*]}}"
    [ -f "$work/storm-notices" ] && note "notices shown: $(awk '{text = $0; sub(/^[^ ]* /, "", text); count[text]++
        where[text] = where[text] " " $1} END {for (text in count) printf "%d %s (seed/episode:%s); ", count[text], text,
        where[text]}' "$work/storm-notices")"
    end_window_process "Key Logger"
    if storm_main=$(main_window 10); then
        leave_through_menu "$storm_main" "$work/storm.rc"
    fi
    note "$(python3 "$storm_python" hook-figures "$storm_trace_dir")"
    note "$(python3 "$storm_python" figures "$artifacts" | tr '\n' ' ')"
    [ ${#failed[@]} = 0 ] || exit 1
}

# shellcheck source=e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh" "$@"
