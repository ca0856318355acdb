#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own: a silent install, the installed
# tarq-update's version and a simulated update from the installed copy, the Start-menu entry
# and the window its target opens (closed with "Exit"), then a silent uninstall that leaves
# nothing of ours behind. Needs a display: run it under tests/support/on_virtual_display.sh.
# Usage: windows_installer.sh <Windows build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
installer=$(ls "$build"/TarqUpdater-*-setup.exe | head -n1)
[ -n "${DISPLAY:-}" ] || { echo "installer check: needs a display (DISPLAY)" >&2; exit 1; }

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix"
trap 'WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
run() { "$here/../../platform/windows/windows.sh" wine "$@"; }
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

# The Start-menu entry's target: its window, in a screenshot, then "Exit" clicked as a person
# would (the panel's button, below the window's one-pixel border and 26-pixel title bar).
run "$app/tarq-updater.exe" > "$scratch/window.txt" 2>&1 &
window_pid=$!
window=""
for _ in $(seq 1 1200); do
    window=$(xdotool search --onlyvisible --name "^Tarq R3ux System v1.21 Updater$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$window_pid" 2>/dev/null || fail "the installed updater ended without a window: $(tail -3 "$scratch/window.txt")"
    sleep 0.1
done
[ -n "$window" ] || fail "the installed updater showed no window"
sleep 1 # lets the first paint land in the screenshot
import -window root "$build/installed-updater-window.png"
eval "$(xdotool getwindowgeometry --shell "$window")"
# Clicked again until the program ends (for up to five minutes: only a hang takes that long),
# so that a click the window was not yet ready for is not taken for a broken "Exit".
status=0
for _ in $(seq 1 300); do
    xdotool mousemove $((X + 1 + 450)) $((Y + 1 + 26 + 182)) click 1
    for _ in $(seq 1 10); do kill -0 "$window_pid" 2>/dev/null || break 2; sleep 0.1; done
done
kill -0 "$window_pid" 2>/dev/null && { kill "$window_pid"; fail "\"Exit\" did not end the installed updater"; }
wait "$window_pid" || status=$?
[ "$status" -eq 0 ] || fail "the installed updater exited with $status: $(tail -3 "$scratch/window.txt")"
wineserver -w

# The uninstaller runs a copy of itself from %TEMP%: wait for every process of the prefix.
run "$app/uninstall.exe" /S
wineserver -w
[ ! -e "$app" ] || fail "left behind: $(cd "$app" && find . | tr '\n' ' ')"
[ ! -e "$link" ] || fail "the Start-menu entry was left behind"
echo "installer check: installed, ran (window: $build/installed-updater-window.png), uninstalled"
