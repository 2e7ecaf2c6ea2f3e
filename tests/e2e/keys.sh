# Keys beyond the letters: what a played key is to the program that gets it. Sourced by e2e.sh.

# Each key of the identity macro: "name, code in the macro, code of the key message, scan code, extended".
# The dedicated keys that the keypad shares a code with arrive as the dedicated ones (extended), right
# Ctrl and Alt as the right ones (extended; the message names the pair), Return as the main Enter; the keys
# that are no extended ones keep the bit clear. Num Lock comes twice, so that it is left as it was. The
# keypad's digits are left out: Wine reports them with scan code 0 whatever the injection gives.
key_identity_table='
Left        37  37  0x4B 1
Up          38  38  0x48 1
Right       39  39  0x4D 1
Down        40  40  0x50 1
Home        36  36  0x47 1
End         35  35  0x4F 1
PageUp      33  33  0x49 1
PageDown    34  34  0x51 1
Insert      45  45  0x52 1
Delete      46  46  0x53 1
RightCtrl   163 17  0x1D 1
RightAlt    165 18  0x38 1
LeftWindows 91  91  0x5B 1
Apps        93  93  0x5D 1
Divide      111 111 0x35 1
NumLock     144 144 0x45 1
NumLock     144 144 0x45 1
Break       3   3   0x46 1
Return      13  13  0x1C 0
LetterA     65  65  0x1E 0
LeftCtrl    162 17  0x1D 0
Shift       16  16  0x2A 0
Multiply    106 106 0x37 0
'

# The table's keys played from a macro into the key logger, each pressed and released: every key message
# carries the expected code, scan code and extended bit, in the table's order.
scenario_key_identity() {
    use_session
    reset_state
    local macro='#2,\Windows\keylogger.exe,' at=3000 name code message scan extended expected="" names=""
    while read -r name code message scan extended; do
        [ -n "$name" ] || continue
        macro+="$at,$code,0,$((at + 30)),$code,2,"
        at=$((at + 80))
        expected+="down $message $((scan)) $extended"$'\n'"up $message $((scan)) $extended"$'\n'
        names+="$name"$'\n'"$name"$'\n'
    done <<<"$key_identity_table"
    write_macro identity "$macro"
    local path got
    path=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/identity.mac")
    # shellcheck disable=SC2086
    start_keystrand "$work/identity.rc" $path
    expected=${expected%$'\n'}
    wait_key_lines "$(grep -c . <<<"$expected")" 40 || fail "the key logger saw only $(key_lines) key messages"
    wait_exit_code "$work/identity.rc" 20 >/dev/null || fail "the program did not exit after playing"
    got=$(tr -d '\r' <"$keylog" | awk '{print $1, $2, $5, $6}')
    if [ "$got" != "$expected" ]; then
        paste <(echo "${names%$'\n'}") <(echo "$expected") <(echo "$got") | sed 's/^/  /' >&2
        fail "the keys arrived with other codes (key, expected, received)"
    fi
    note "$(grep -c . <<<"$got") key messages with their codes, scan codes and extended bits"
    end_window_process "Key Logger"
}
