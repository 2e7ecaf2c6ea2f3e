#!/bin/sh
# Installs Keystrand into a Wine prefix as a phone's installer would: the program and its language modules
# in C:\Program Files\Keystrand, the settings key, the ".mac" association and the macro folder
# <application data>\Keystrand.
#   install.sh <folder with keystrand.exe and keystrand.*.dll>
#   install.sh --uninstall      removes the program, the key and the association; saved macros stay.
# WINEPREFIX names the prefix; every Wine command runs under a timeout.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
wine_timeout=${KEYSTRAND_WINE_TIMEOUT:-60}
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
program_dir="$WINEPREFIX/drive_c/Program Files/Keystrand"

import_reg() {
    timeout "$wine_timeout" wine regedit /S "$(timeout "$wine_timeout" winepath -w "$1")"
}

if [ "${1:-}" = "--uninstall" ]; then
    import_reg "$here/keystrand-uninstall.reg"
    rm -rf "$program_dir"
    exit 0
fi

build_dir=${1:?usage: install.sh <folder with keystrand.exe> | --uninstall}
mkdir -p "$program_dir"
cp "$build_dir/keystrand.exe" "$program_dir/"
for module in "$build_dir"/keystrand.*.dll; do
    cp "$module" "$program_dir/"
done
import_reg "$here/keystrand.reg"

appdata=$(timeout "$wine_timeout" wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
mkdir -p "$(timeout "$wine_timeout" winepath -u "$appdata")/Keystrand"
