#!/bin/sh
# Installs Keystrand into a Wine prefix with its setup program, run silently as an administrator would:
# the program and its language modules in C:\Program Files\Keystrand, the settings key, the ".mac" file
# type, the macro folder, the Start Menu shortcut and the uninstall entry.
#   install.sh <build folder with keystrand-setup.exe>
#   install.sh --uninstall      runs the uninstaller silently: all of it goes, saved macros stay.
# WINEPREFIX names the prefix; every Wine command runs under a timeout. The exit code is the setup's.
set -eu

wine_timeout=${KEYSTRAND_WINE_TIMEOUT:-60}
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
program_dir="$WINEPREFIX/drive_c/Program Files/Keystrand"

if [ "${1:-}" = "--uninstall" ]; then
    [ -f "$program_dir/uninstall.exe" ] || exit 0
    # The uninstaller runs from its folder (_?=) so that it ends only when it is done; a batch file passes
    # the folder unquoted, as it wants it. It cannot remove itself from there.
    batch="$WINEPREFIX/drive_c/windows/temp/keystrand-uninstall.cmd"
    mkdir -p "$(dirname "$batch")"
    printf '@"C:\\Program Files\\Keystrand\\uninstall.exe" /S _?=C:\\Program Files\\Keystrand\r\n@exit /b %%errorlevel%%\r\n' >"$batch"
    timeout "$wine_timeout" wine cmd /c 'C:\windows\temp\keystrand-uninstall.cmd'
    rm -f "$batch" "$program_dir/uninstall.exe"
    rmdir "$program_dir"
    exit 0
fi

build_dir=${1:?usage: install.sh <build folder with keystrand-setup.exe> | --uninstall}
timeout "$wine_timeout" wine "$build_dir/keystrand-setup.exe" /S
