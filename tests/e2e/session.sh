# The shared Wine: the prefix that every scenario uses, with Keystrand installed, and the one display and
# running Wine that they share. Sourced by e2e.sh.

scenario_prefix() {
    scenario_session_stop
    rm -rf "$WINEPREFIX" "$work/appdata.path"
    start_display 240x320
    note "wineboot"
    timeout 180 wineboot -i >"$artifacts/wineboot.log" 2>&1 || fail "wineboot failed"
    timeout 120 "$install_script" "$build_dir" >"$artifacts/install.log" 2>&1 || fail "install failed"
    cp "$keylogger" "$WINEPREFIX/drive_c/windows/keylogger.exe"
    local appdata
    appdata=$(wine_run cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
    winepath_dir=$(timeout 20 winepath -u "$appdata")
    [ -d "$winepath_dir/Keystrand" ] || fail "the install made no macro folder in $winepath_dir"
    echo "${winepath_dir%/}" >"$work/appdata.path"
    wine_run reg query 'HKCU\Software\Wendmoor\Keystrand' >/dev/null 2>&1 || fail "the install made no settings key"
    wine_run reg query 'HKCR\.mac' >/dev/null 2>&1 || fail "the install made no .mac association"
    note "prefix ready"
}

scenario_session_start() {
    rm -f "$session_file"
    start_display 240x320
    timeout 20 wineserver -p </dev/null >"$artifacts/wineserver.log" 2>&1 || fail "wineserver did not start"
    # Wine's own start (its desktop process and services) happens here, once.
    wine_run cmd /c exit >/dev/null 2>&1 || fail "Wine does not start"
    printf 'DISPLAY=%s\nsession_xvfb_pid=%s\n' "$DISPLAY" "$xvfb_pid" >"$session_file"
    # The session outlives this scenario.
    xvfb_pid=""
    note "session on $DISPLAY"
}

scenario_session_stop() {
    if [ -f "$session_file" ]; then
        # shellcheck disable=SC1090
        source "$session_file"
        timeout 20 wineserver -k 2>/dev/null || true
        timeout 20 wineserver -w 2>/dev/null || true
        kill "$session_xvfb_pid" 2>/dev/null || true
        rm -f "$session_file"
    fi
}
