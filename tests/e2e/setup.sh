# The PC's setup program, keystrand-setup.exe, and its uninstaller under Wine. Sourced by e2e.sh. The
# prefix scenario installs Keystrand with it (silently, into a fresh prefix); these scenarios look at what
# it made, upgrade, uninstall, refuse and cancel, and take pictures of its pages; and the program run
# without an install.

setup_exe="$build_dir/keystrand-setup.exe"
installed="$WINEPREFIX/drive_c/Program Files/Keystrand"
installed_files=(keystrand.exe keystrand.0409.dll keystrand.0804.dll)
settings_key='HKCU\Software\Wendmoor\Keystrand'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Keystrand'
program_shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Keystrand.lnk"

# The keys' values and those of their subkeys, read at once (a Wine start for each query costs time), as
# "key<TAB>name<TAB>data" lines, the key in full and in lower case, "(Default)" for a key's own value, and
# "key<TAB>" for each key.
reg_dump() {
    local key
    for key in "$@"; do
        wine_run reg query "$key" /s 2>/dev/null || true
    done | tr -d '\r' | awk -F '    ' '
        /^HKEY_/ {key = tolower($0); print key "\t"; next}
        NF >= 3 {data = $4; for (i = 5; i <= NF; i++) data = data "    " $i; print key "\t" $2 "\t" data}'
}

# The data of a value in a dump ("" names the key's own value).
reg_value() {
    K=$(full_key "$2") N=${3:-(Default)} awk -F '\t' '$1 == ENVIRON["K"] && $2 == ENVIRON["N"] {print $3; exit}' <<<"$1"
}

# The key is in a dump.
reg_has_key() {
    K=$(full_key "$2") awk -F '\t' '$1 == ENVIRON["K"] {found = 1} END {exit !found}' <<<"$1"
}

full_key() {
    sed 's/^HKCR/HKEY_CLASSES_ROOT/; s/^HKLM/HKEY_LOCAL_MACHINE/; s/^HKCU/HKEY_CURRENT_USER/' <<<"$1" | tr 'A-Z' 'a-z'
}

has_key() {
    wine_run reg query "$1" >/dev/null 2>&1
}

# Runs the setup with the given arguments; its exit code goes to stdout.
run_setup() {
    local code=0
    timeout 60 wine "$setup_exe" "$@" >>"$artifacts/setup.log" 2>&1 || code=$?
    echo "$code"
}

# Everything that an install in the given Windows folder makes, as listed for the user.
check_installed() {
    local folder=$1 version=$2 unix
    unix=$(timeout 20 winepath -u "$folder")
    for file in "${installed_files[@]}"; do
        cmp -s "$build_dir/$file" "$unix/$file" || fail "$file in $folder is not the built one"
    done
    [ -f "$unix/uninstall.exe" ] || fail "no uninstaller in $folder"
    local registry
    registry=$(reg_dump "$settings_key" 'HKCR\.mac' 'HKCR\Keystrand.Macro' "$uninstall_key")
    # An empty key shows in no dump: the settings key is asked for by itself.
    has_key "$settings_key" || fail "no settings key"
    [ -d "$(appdata_dir)/Keystrand" ] || fail "no macro folder"
    local key name want got
    while IFS='|' read -r key name want; do
        got=$(reg_value "$registry" "$key" "$name")
        [ "$got" = "$want" ] || fail "$key: ${name:-(Default)} is \"$got\", not \"$want\""
    done <<EOF
HKCR\.mac||Keystrand.Macro
HKCR\Keystrand.Macro||Keystrand macro
HKCR\Keystrand.Macro\DefaultIcon||"$folder\keystrand.exe",0
HKCR\Keystrand.Macro\shell\open\command||"$folder\keystrand.exe" "%1"
$uninstall_key|DisplayName|Keystrand
$uninstall_key|DisplayVersion|$version
$uninstall_key|Publisher|Wendmoor
$uninstall_key|DisplayIcon|"$folder\keystrand.exe",0
$uninstall_key|InstallLocation|$folder
$uninstall_key|UninstallString|"$folder\uninstall.exe"
$uninstall_key|QuietUninstallString|"$folder\uninstall.exe" /S
EOF
    [ -f "$program_shortcut" ] || fail "no Start Menu shortcut Keystrand"
    grep -aqF "$folder\keystrand.exe" "$program_shortcut" || fail "the Start Menu shortcut does not lead to $folder"
    # The size in KB, as the folder holds it.
    local size kb
    size=$(reg_value "$registry" "$uninstall_key" EstimatedSize)
    kb=$(find "$unix" -type f -printf '%s\n' | awk '{sum += $1} END {print int(sum / 1024)}')
    [ -n "$size" ] && [ $((size)) -ge $((kb - 1)) ] && [ $((size)) -le $((kb + 1)) ] ||
        fail "EstimatedSize is $size, the folder holds $kb KB"
}

# Nothing of an install is left, but the user's macros and their shortcuts are.
check_uninstalled() {
    local unix=$1
    [ ! -e "$unix" ] || fail "the program's folder is still there: $(ls "$unix" | tr '\n' ' ')"
    [ ! -e "$program_shortcut" ] || fail "the Start Menu shortcut Keystrand is still there"
    has_key "$settings_key" && fail "the settings key is still there"
    local key registry
    registry=$(reg_dump 'HKCR\.mac' 'HKCR\Keystrand.Macro' "$uninstall_key")
    for key in 'HKCR\.mac' 'HKCR\Keystrand.Macro' "$uninstall_key"; do
        reg_has_key "$registry" "$key" && fail "$key is still there"
    done
    [ "$(read_macro kept)" = "$fixture_macro" ] || fail "the macro \"kept\" is gone or changed"
    [ -f "$(start_menu_dir)/kept.lnk" ] || fail "the macro's shortcut is gone"
}

# A saved macro with its shortcut, chosen as the one to play next.
keep_macro() {
    write_macro kept "$fixture_macro"
    : >"$(start_menu_dir)/kept.lnk"
    wine_run reg add "$settings_key" /v MacroFile /d kept.mac /f >/dev/null 2>&1 || fail "cannot store MacroFile"
}

# The fresh prefix's silent install made everything that is listed, and nothing for the user alone.
scenario_setup_installed() {
    local version=$1
    use_session
    reset_state
    check_installed 'C:\Program Files\Keystrand' "$version"
    has_key 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Keystrand' &&
        fail "an install for every user made an uninstall entry for the user alone"
    note "installed as listed"
}

# Opening a .mac file with a blank in its path plays it through the association: the keys reach the key
# logger in order and with their spacing, and the program closes itself.
scenario_setup_open_mac() {
    use_session
    reset_state
    write_macro "open me" "$fixture_macro"
    local path
    path=$(timeout 20 winepath -w "$(appdata_dir)/Keystrand/open me.mac")
    note "opening $path"
    wine_run start "$path" >/dev/null 2>&1 || fail "the macro file did not open"
    expect_letters_played "$fixture_spacing" "opening the macro file played nothing into the key logger"
    wait_no_window Keystrand 15 || fail "the program did not close itself after playing"
    [ "$(setting)" = "$path" ] || fail "MacroFile is \"$(setting)\", not \"$path\""
    end_window_process "Key Logger"
}

# An install in a folder of the user's choice (/D=) is upgraded where it is by a second silent install:
# its files are replaced, the user's macro, its shortcut and the stored choice stay.
scenario_setup_upgrade() {
    local version=$1
    use_session
    reset_state
    timeout 120 "$install_script" --uninstall >>"$artifacts/install.log" 2>&1 || fail "uninstall failed"
    local folder='C:\Tools\Keystrand' unix="$WINEPREFIX/drive_c/Tools/Keystrand"
    local code
    code=$(run_setup /S "/D=$folder")
    [ "$code" = 0 ] || fail "the install into $folder exited with $code"
    keep_macro
    # An older program in its place.
    printf 'older' >"$unix/keystrand.0804.dll"
    code=$(run_setup /S)
    [ "$code" = 0 ] || fail "the upgrade exited with $code"
    [ ! -e "$installed" ] || fail "the upgrade installed into Program Files, not where Keystrand was"
    check_installed "$folder" "$version"
    [ "$(read_macro kept)" = "$fixture_macro" ] || fail "the upgrade changed the macro"
    [ -f "$(start_menu_dir)/kept.lnk" ] || fail "the upgrade removed the macro's shortcut"
    [ "$(setting)" = kept.mac ] || fail "the upgrade changed MacroFile to \"$(setting)\""
    note "upgraded in $folder"
    # Back to the install that the other scenarios expect.
    local batch="$WINEPREFIX/drive_c/windows/temp/uninstall-tools.cmd"
    printf '@C:\\Tools\\Keystrand\\uninstall.exe /S _?=C:\\Tools\\Keystrand\r\n@exit /b %%errorlevel%%\r\n' >"$batch"
    wine_run cmd /c 'C:\windows\temp\uninstall-tools.cmd' >/dev/null 2>&1 || fail "the uninstall from $folder failed"
    rm -rf "$batch" "$WINEPREFIX/drive_c/Tools"
    timeout 120 "$install_script" "$build_dir" >>"$artifacts/install.log" 2>&1 || fail "install failed"
}

# The uninstaller removes all that the install made, its folder included, and leaves the user's macros and
# their shortcuts: run by the uninstall entry's quiet command, as an administrator's tool runs it, and
# started in its own folder, as Explorer starts a program that is double-clicked (the uninstaller goes on
# from a copy of itself, which inherits that folder as its current one).
scenario_setup_uninstall() {
    use_session
    local road quiet batch="$WINEPREFIX/drive_c/windows/temp/quiet-uninstall.cmd"
    for road in "quiet command" "started in its folder"; do
        reset_state
        keep_macro
        case $road in
        "quiet command")
            quiet=$(reg_value "$(reg_dump "$uninstall_key")" "$uninstall_key" QuietUninstallString)
            [ -n "$quiet" ] || fail "no QuietUninstallString"
            note "$road: running $quiet"
            printf '@%s\r\n' "$quiet" >"$batch"
            wine_run cmd /c 'C:\windows\temp\quiet-uninstall.cmd' >/dev/null 2>&1 || fail "the quiet uninstall failed"
            rm -f "$batch"
            ;;
        "started in its folder")
            note "$road: uninstall.exe /S in $installed"
            (cd "$installed" && wine_run ./uninstall.exe /S) >/dev/null 2>&1 || fail "the uninstall in its folder failed"
            ;;
        esac
        # The uninstaller goes on from a copy of itself; its own entry is the last thing it removes.
        for ((i = 0; i < 60; i++)); do
            has_key "$uninstall_key" || break
            sleep 0.25
        done
        check_uninstalled "$installed"
        note "$road: uninstalled, folder and all; the macro and its shortcut stay"
        timeout 120 "$install_script" "$build_dir" >>"$artifacts/install.log" 2>&1 || fail "install failed"
    done
}

# While Keystrand runs, the setup and the uninstaller refuse with a non-zero exit code and change nothing;
# once it is closed the setup installs with 0.
scenario_setup_refused_while_running() {
    use_session
    reset_state
    start_keystrand "$work/running.rc"
    local window
    window=$(main_window) || fail "no main window"
    local before code
    before=$(stat -c %Y "$installed/keystrand.exe")
    sleep 1
    code=$(run_setup /S)
    note "setup while running: exit code $code"
    [ "$code" != 0 ] || fail "the setup installed over a running Keystrand"
    [ "$(stat -c %Y "$installed/keystrand.exe")" = "$before" ] || fail "the refused setup replaced the program"
    code=0
    timeout 120 "$install_script" --uninstall >>"$artifacts/install.log" 2>&1 || code=$?
    note "uninstall while running: exit code $code"
    [ "$code" != 0 ] || fail "the uninstaller removed a running Keystrand"
    [ -f "$installed/uninstall.exe" ] && has_key "$uninstall_key" || fail "the refused uninstaller removed a part"
    leave_through_menu "$window" "$work/running.rc"
    wait_no_window Keystrand 10 || fail "the main window is still there"
    code=$(run_setup /S)
    [ "$code" = 0 ] || fail "the setup exited with $code once Keystrand was closed"
}

# The setup's and the uninstaller's pages on a desktop-sized display of their own, in the user's language.
# Cancelling the setup (with its question answered Yes) ends it with a non-zero code and changes nothing.
# With a folder, the pages in English and Chinese go there as <language>-setup-<page>.png.
scenario_setup_pages() {
    local version=$1 out=${2:-}
    use_session
    reset_state
    local session_display=$DISPLAY before
    before=$(stat -c %Y "$installed/keystrand.exe")
    stop_wine
    start_display 800x600
    # English is also the setup's language for any other: only the Chinese pages show that the user's
    # language chose them, and the test tier takes only those. The pictures take both.
    local languages=(zh) language title uninstall_title
    [ -n "$out" ] && languages=(en zh)
    for language in "${languages[@]}"; do
        case "$language" in
        en) title="Keystrand $version Setup" uninstall_title="Keystrand $version Uninstall" ;;
        zh) title="Keystrand $version 安装" uninstall_title="Keystrand $version 卸载" ;;
        esac
        setup_pages_in "$language" "$title" "$uninstall_title"
    done
    [ "$(stat -c %Y "$installed/keystrand.exe")" = "$before" ] || fail "a cancelled setup replaced the program"
    [ -f "$installed/uninstall.exe" ] || fail "a cancelled uninstaller removed itself"
    stop_wine
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    rejoin_shared_session "$session_display"
}

setup_pages_in() {
    local language=$1 title=$2 uninstall_title=$3
    (
        # Wine takes the user interface language from the locale variables; the X tools keep theirs, to
        # read the windows' titles.
        export LANG=C.UTF-8 LC_ALL=C.UTF-8
        local locale=C.UTF-8
        [ "$language" = zh ] && locale=zh_CN.UTF-8
        start_program() {
            local rc_file=$1
            shift
            rm -f "$rc_file"
            (
                set +e
                LANG=$locale LC_ALL=$locale timeout 120 wine "$@" >>"$artifacts/setup.log" 2>&1
                echo $? >"$rc_file"
            ) &
        }
        # The window whose title begins with the given text. Wine gives the X tools' search only a title
        # in ASCII, the window's name in full.
        titled() {
            local id name
            id=$(wait_window "Keystrand $version .*" 60) || return 1
            name=$(xdotool getwindowname "$id")
            [[ "$name" == "$1"* ]] || fail "the window is \"$name\", not \"$1\""
            echo "$id"
        }
        page() {
            sleep 1
            import -window "$window" "$artifacts/$language-setup-$1.png" || fail "no picture of the $1 page"
            [ -z "$out" ] || cp "$artifacts/$language-setup-$1.png" "$out/"
            note "$language: $1 page"
        }
        local window rc="$work/setup-$language.rc"
        start_program "$rc" "$setup_exe"
        window=$(titled "$title") || fail "no window \"$title\""
        activate "$window" || fail "cannot activate the setup"
        page welcome
        press_keys Return
        page licence
        press_keys Return
        page folder
        press_keys Escape
        sleep 1
        [ -s "$rc" ] && fail "Cancel ended the setup without its question"
        press_keys Return
        local code
        code=$(wait_exit_code "$rc" 15) || fail "the cancelled setup did not end"
        note "$language: cancelled setup exit code $code"
        [ "$code" != 0 ] || fail "the cancelled setup exited with 0"
        wait_gone "$window" 10 || fail "the cancelled setup's window stays"

        # The uninstaller's page says that the macros stay; Cancel leaves everything.
        start_program "$work/uninstall-$language.rc" "$installed/uninstall.exe"
        window=$(titled "$uninstall_title") || fail "no window \"$uninstall_title\""
        activate "$window" || fail "cannot activate the uninstaller"
        page uninstall
        press_keys Escape
        wait_gone "$window" 15 || fail "Cancel did not close the uninstaller"
    ) || exit 1
}

# Not installed, as for a user other than the one who installed, or a copy run from a folder: no settings
# key, no macro folder, no association, no language modules beside the program. It starts with its own
# English texts and soft keys and makes the key and the folder. A macro path in quotes (as an association's
# "%1", drag and drop or "Open with" pass it) plays, and the run closes itself.
scenario_not_installed() {
    use_session
    reset_state
    timeout 120 "$install_script" --uninstall >>"$artifacts/install.log" 2>&1 || fail "uninstall failed"
    wine_run reg query 'HKCU\Software\Wendmoor\Keystrand' >/dev/null 2>&1 && fail "the uninstall left the settings key"
    wine_run reg query 'HKCR\.mac' >/dev/null 2>&1 && fail "the uninstall left the association"
    local folder
    folder="$(appdata_dir)/Keystrand"
    rm -rf "$folder"
    local bare="$WINEPREFIX/drive_c/bare kit"
    mkdir -p "$bare"
    cp "$build_dir/keystrand.exe" "$bare/"
    program='C:\bare kit\keystrand.exe'
    start_keystrand "$work/bare.rc"
    local window
    window=$(main_window) || fail "no main window without the language modules"
    sleep 2
    shot bare
    [ "$(pixel "$artifacts/bare.png" 120 314)" = "#204080" ] || fail "no soft-key bar without the language modules"
    wine_run reg query 'HKCU\Software\Wendmoor\Keystrand' >/dev/null 2>&1 || fail "the program made no settings key"
    [ -d "$folder" ] || fail "the program made no macro folder"
    leave_through_menu "$window" "$work/bare.rc"
    wait_no_window Keystrand 10 || fail "the main window is still there"

    # Wine quotes a word with blanks on the command line that it makes.
    wine_run reg delete 'HKCU\Software\Wendmoor\Keystrand' /f >/dev/null 2>&1 || fail "cannot delete the settings key"
    printf '%s' "$fixture_macro" | iconv -f UTF-8 -t UTF-16LE >"$bare/my macro.mac"
    local path='C:\bare kit\my macro.mac'
    start_keystrand "$work/bare.rc" "$path"
    expect_letters_played "$fixture_spacing" "the quoted path played nothing into the key logger"
    local code
    code=$(wait_exit_code "$work/bare.rc" 20) || fail "the run did not close itself after playing"
    [ "$code" = 0 ] || fail "exit code $code, not 0"
    [ "$(setting)" = "$path" ] || fail "MacroFile is \"$(setting)\", not \"$path\""
    end_window_process "Key Logger"
    rm -rf "$bare"
    timeout 120 "$install_script" "$build_dir" >>"$artifacts/install.log" 2>&1 || fail "install failed"
}
