#!/usr/bin/env bash
# keystrand-sim as a newcomer meets it: a wrong device folder or a script line it cannot run is said on
# standard error and ends the run with exit code 2; an answer that no message box took is said at the end.
#   sim_cli_test.sh <keystrand-sim>
set -uo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/plain-file"
mkdir -p "$work/other-folder" && echo notes >"$work/other-folder/todo.txt"
failures=0

# name | expected exit code | what standard error says (empty: nothing) | script | options...
check() {
    local name=$1 code=$2 said=$3 script=$4
    shift 4
    local err="$work/$name.err"
    printf '%b' "$script" | timeout 60 "$sim" "$@" --script - >/dev/null 2>"$err"
    local got=$?
    local heard=yes
    if [ -z "$said" ]; then
        [ -s "$err" ] && heard=no # nothing to say: standard error stays empty
    else
        grep -qF -- "$said" "$err" || heard=no
    fi
    if [ "$got" != "$code" ] || [ "$heard" = no ]; then
        echo "FAILED $name: exit $got (expected $code), standard error:"
        sed 's/^/    /' "$err"
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}

check device-is-a-file 2 "is a file" "wait 10\n" --device "$work/plain-file"
check device-folder-of-other-files 2 "holds files but no phone" "wait 10\n" --device "$work/other-folder"
check open-without-a-path 2 "line 2: open needs a path" "wait 10\nopen\n"
check screen-with-a-word-more 2 "line 1: screen takes nothing after it" "screen now\n"
check unknown-action-lists-the-actions 2 'unknown action "jump"; the actions: ' "jump\n"
check unused-answer-is-said 0 "line 1: no message box took this answer" "answer ok\nwait 1500\n"
check a-good-script 0 "" "wait 100\nkey soft1\nwait 100\nkey back\nwait 100\n"

[ "$failures" = 0 ] || exit 1
