#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own: a silent install, the installed
# tarq-update's version and a simulated update from the installed copy, the Start-menu entry,
# then a silent uninstall that leaves nothing of ours behind.
# Usage: installer_check.sh <Windows build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
installer=$(ls "$build"/TarqUpdater-*-setup.exe | head -n1)

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix"
trap 'WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
run() { "$here/../../scripts/wine-run.sh" "$@"; }
fail() { echo "installer check: $*" >&2; exit 1; }

run "$installer" /S
wineserver -w

app="$WINEPREFIX/drive_c/Program Files/TARQ Effector System Updater"
link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TARQ Effector System Updater.lnk"
for f in tarq-updater.exe tarq-update.exe tarq-updater-simulated.exe uninstall.exe \
         resources/BOOT.BIN resources/FS.BIN resources/MAIN.BIN resources/MAININFO.BIN resources/PRESET.BIN; do
    [ -f "$app/$f" ] || fail "not installed: $f"
done
[ -f "$link" ] || fail "no Start-menu entry"
grep -aq "tarq-updater.exe" "$link" || fail "the Start-menu entry does not start tarq-updater.exe"

run "$app/tarq-update.exe" --version | tr -d '\r' | grep -qx "tarq-update [0-9.]*" || fail "--version"
run "$app/tarq-update.exe" --simulated --progress=plain > "$scratch/update.txt" 2>&1 || fail "simulated update: $(tail -3 "$scratch/update.txt")"
grep -q "Firmware update completed!" "$scratch/update.txt" || fail "the simulated update did not complete"

# The uninstaller runs a copy of itself from %TEMP%: wait for every process of the prefix.
run "$app/uninstall.exe" /S
wineserver -w
[ ! -e "$app" ] || fail "left behind: $(cd "$app" && find . | tr '\n' ' ')"
[ ! -e "$link" ] || fail "the Start-menu entry was left behind"
echo "installer check: installed, ran, uninstalled"
