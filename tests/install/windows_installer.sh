#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own: a silent install, what Windows shows
# of the installed programs (windows_programs.py: system DLLs only, subsystem, version resource,
# icon, manifest), the uninstall key, LICENSE, the installed tarq-update's version, a simulated
# update from the installed copy and its log, the licence page (a screenshot, cancelled), an
# upgrade that moves the installation and removes the previous one, an upgrade in place, the
# window the Start-menu entry opens (a screenshot), started while an installer shows its licence:
# that installer's copy refuses with the start's line (a screenshot) and writes nothing; while the
# window is up, the installer and the uninstaller refuse (a screenshot of the installer's line);
# then "Exit" clicked and a silent uninstall that leaves nothing of ours behind, the uninstall key
# included.
# Needs a display: run it under tests/support/on_virtual_display.sh.
# Usage: windows_installer.sh <Windows build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
installer=$(ls "$build"/TarqUpdater-*-setup.exe | head -n1)
probe="$build/tests/platform/ProcessProbe.exe"
[ -n "${DISPLAY:-}" ] || { echo "installer check: needs a display (DISPLAY)" >&2; exit 1; }
version=$(basename "$installer")
version=${version#TarqUpdater-}
version=${version%-setup.exe}
product="TARQ Effector System Updater"

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix"
trap 'WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
run() { "$here/../../platform/windows/windows.sh" wine "$@"; }
fail() { echo "installer check: $*" >&2; exit 1; }

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarqUpdater'
# One value of the uninstall key (64-bit view), or nothing.
key_value() {
    run reg query "$key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' \
        | sed -n "s/^ *$1 *REG_[A-Z_]* *//p" || true
}
# The first visible window whose title is $1, waited for while process $2 lives.
window_of() {
    local found=""
    for _ in $(seq 1 1200); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$found" ] && break
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.1
    done
    [ -n "$found" ] && echo "$found"
}
# Waits up to 30 s for process $1 to end, and sets status to its exit status, or "alive".
wait_for_end() {
    for _ in $(seq 1 300); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$1" 2>/dev/null; then
        status=alive
        return
    fi
    status=0
    wait "$1" || status=$?
}
# Waits up to 60 s, while process $2 lives, for a window titled "$product Setup" or one of its
# controls to show the line $1 (whole, as a person reads it).
shown() {
    for _ in $(seq 1 120); do
        run "$probe" window-texts "$product Setup" 2>/dev/null | tr -d '\r' | sed 's/^  //' \
            | grep -xF -- "$1" > /dev/null && return 0
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
# What the installer's windows show, for a failure's message.
showing() { run "$probe" window-texts "$product Setup" 2>/dev/null | tr -d '\r' | head -n 20; }
# Every file under folder $1 with its size and time: a file written or removed changes it.
files_of() { (cd "$1" && find . -printf '%p %s %T@\n' | sort); }
# Presses a key in window $1, given the keyboard first (the test display has no window manager).
press() {
    xdotool windowfocus "$1" 2>/dev/null || true
    xdotool key "$2"
}

run "$installer" /S
wineserver -w

app="$WINEPREFIX/drive_c/Program Files/$product"
link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
installed_files=(tarq-updater.exe tarq-update.exe tarq-updater-simulated.exe uninstall.exe LICENSE
                 resources/BOOT.BIN resources/FS.BIN resources/MAIN.BIN resources/MAININFO.BIN resources/PRESET.BIN)
check_installed() {
    for f in "${installed_files[@]}"; do
        [ -f "$1/$f" ] || fail "not installed in $1: $f"
    done
    [ -f "$link" ] || fail "no Start-menu entry"
    grep -aq "tarq-updater.exe" "$link" || fail "the Start-menu entry does not start tarq-updater.exe"
    [ "$(key_value DisplayVersion)" = "$version" ] || fail "the uninstall key's DisplayVersion is '$(key_value DisplayVersion)', not $version"
}
check_installed "$app"
cmp -s "$app/LICENSE" "$here/../../LICENSE" || fail "the installed LICENSE is not the project's"

# The uninstall key Apps & features reads.
[ "$(key_value DisplayName)" = "$product" ] || fail "the uninstall key's DisplayName is '$(key_value DisplayName)'"
[ -n "$(key_value Publisher)" ] || fail "the uninstall key names no Publisher"
[ -n "$(key_value URLInfoAbout)" ] || fail "the uninstall key has no URLInfoAbout"
size=$(key_value EstimatedSize)
[[ "$size" =~ ^0x[0-9a-f]+$ ]] && [ $((size)) -ge 1024 ] || fail "the uninstall key's EstimatedSize is '$size', not a size in KiB"
icon=$(key_value DisplayIcon)
[ "${icon,,}" = "c:\\program files\\${product,,}\\tarq-updater.exe,0" ] || fail "the uninstall key's DisplayIcon is '$icon'"
echo "installer check: uninstall key: $(key_value Publisher), $version, $((size)) KiB, $icon"

/usr/bin/python3 "$here/windows_programs.py" "$version" "$product" \
    "$app/tarq-updater.exe:window" "$app/tarq-updater-simulated.exe:window" "$app/tarq-update.exe:console" \
    || fail "the installed programs are not as Windows should see them"

run "$app/tarq-update.exe" --version | tr -d '\r' | grep -qx "tarq-update $version" || fail "--version"
run "$app/tarq-update.exe" --simulated --progress=plain > "$scratch/update.txt" 2>&1 || fail "simulated update: $(tail -3 "$scratch/update.txt")"
grep -q "Firmware update completed!" "$scratch/update.txt" || fail "the simulated update did not complete"
# Its log, where tarq-update said it went: this user's local application data.
log=$(tr -d '\r' < "$scratch/update.txt" | sed -n 's/^log: //p')
[ -n "$log" ] || fail "tarq-update named no log: $(tail -3 "$scratch/update.txt")"
[[ "$log" == *'\AppData\Local\tarq-updater\'* ]] || fail "the log is not in the local application data: $log"
unix_log=$(run winepath -u "$log" 2>/dev/null | tr -d '\r')
[ -s "$unix_log" ] || fail "no log at $log"
grep -q "command line: tarq-update --simulated" "$unix_log" || fail "the log at $log is not this update's"

# The first page a person sees: the licence, whose text is the project's LICENSE. Cancelled:
# nothing changes.
run "$installer" > /dev/null 2>&1 &
setup_pid=$!
page=$(window_of "^$product Setup" "$setup_pid") || fail "the installer ended without a window"
sleep 1 # lets the first paint land in the screenshot
import -window root "$build/installer-licence-page.png"
press "$page" Escape
wait_for_end "$setup_pid"
[ "$status" != alive ] || { kill "$setup_pid"; fail "the licence page did not cancel"; }
wineserver -w
check_installed "$app"

# An upgrade into another folder: the previous installation is uninstalled first, by its own
# uninstaller, so nothing of it stays behind. Then an upgrade in place (the folder the
# uninstall key names).
moved="$WINEPREFIX/drive_c/TarqMoved"
run "$installer" /S '/D=C:\TarqMoved'
wineserver -w
check_installed "$moved"
[ ! -e "$app" ] || fail "the upgrade left the previous installation behind: $(cd "$app" && find . | tr '\n' ' ')"
run "$installer" /S
wineserver -w
check_installed "$moved"

# An installer whose licence is up before the updater starts: its start found nothing to refuse.
before=$(files_of "$moved")
run "$installer" > /dev/null 2>&1 &
setup_pid=$!
page=$(window_of "^$product Setup" "$setup_pid") || fail "the installer ended without a window"
shown "License Agreement" "$setup_pid" || fail "the installer's first page is not the licence: $(showing)"

# The Start-menu entry's target: its window, in a screenshot.
run "$moved/tarq-updater.exe" > "$scratch/window.txt" 2>&1 &
window_pid=$!
window=$(window_of "^Tarq R3ux System v1.21 Updater\$" "$window_pid") \
    || fail "the installed updater ended without a window: $(tail -3 "$scratch/window.txt")"
sleep 1 # lets the first paint land in the screenshot
import -window root "$build/installed-updater-window.png"

# The installer goes on to the copy, which checks again and refuses with the start's line, before
# the previous version is removed or a file written. The updater's window took the keyboard: the
# installer's title bar is clicked first, as a person would, to give it back.
running_line="$product is running. Close every copy of it (its windows, and tarq-update in any terminal), then choose Retry."
eval "$(xdotool getwindowgeometry --shell "$page")"
xdotool mousemove $((X + 100)) $((Y + 8)) click 1
xdotool key Return # the licence: "I Agree"
shown "Choose Install Location" "$setup_pid" || fail "the licence page did not go on to the folder: $(showing)"
xdotool key Return # the folder: "Install"
shown "$running_line" "$setup_pid" || fail "the copy went on beside a running updater, without its line: $(showing)"
sleep 1 # lets the box's first paint land in the screenshot
import -window root "$build/installer-refusal-at-copy.png"
xdotool key Escape # the box's "Cancel"
shown "Installation Aborted" "$setup_pid" || fail "the refused copy did not end the installation: $(showing)"
xdotool key Return # "Close"
wait_for_end "$setup_pid"
[ "$status" = 2 ] || { [ "$status" = alive ] && kill "$setup_pid"; fail "the copy refused, but the installer ended with $status"; }
after=$(files_of "$moved")
[ "$after" = "$before" ] || fail "the refused copy changed the installation: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | head -n 5)"
check_installed "$moved"

# While it runs, neither the installer nor the uninstaller goes on. A person sees a line
# saying why (a screenshot) and cancels; a silent run ends with NSIS's "aborted" status, 2.
run "$installer" > /dev/null 2>&1 &
setup_pid=$!
refusal=$(window_of "^$product Setup" "$setup_pid") || fail "the installer ran on beside the updater, without a word"
shown "$running_line" "$setup_pid" || fail "the installer's refusal is not its line: $(showing)"
sleep 1
import -window root "$build/installer-refusal.png"
press "$refusal" Escape
wait_for_end "$setup_pid"
[ "$status" = 2 ] || { [ "$status" = alive ] && kill "$setup_pid"; fail "the installer refused, but ended with $status"; }
status=0
run "$installer" /S || status=$?
[ "$status" -eq 2 ] || fail "the silent installer did not refuse while the updater ran (status $status)"
status=0
run "$moved/uninstall.exe" /S '_?=C:\TarqMoved' || status=$?
[ "$status" -eq 2 ] || fail "the silent uninstaller did not refuse while the updater ran (status $status)"
check_installed "$moved"

# "Exit" clicked as a person would (the panel's button, below the window's one-pixel border and
# 26-pixel title bar), again until the program ends (for up to five minutes: only a hang takes
# that long), so that a click the window was not yet ready for is not taken for a broken "Exit".
eval "$(xdotool getwindowgeometry --shell "$window")"
for _ in $(seq 1 300); do
    xdotool mousemove $((X + 1 + 450)) $((Y + 1 + 26 + 182)) click 1
    for _ in $(seq 1 10); do kill -0 "$window_pid" 2>/dev/null || break 2; sleep 0.1; done
done
wait_for_end "$window_pid"
[ "$status" != alive ] || { kill "$window_pid"; fail "\"Exit\" did not end the installed updater"; }
[ "$status" -eq 0 ] || fail "the installed updater exited with $status: $(tail -3 "$scratch/window.txt")"
wineserver -w

# The uninstaller runs a copy of itself from %TEMP%: wait for every process of the prefix.
run "$moved/uninstall.exe" /S
wineserver -w
[ ! -e "$moved" ] || fail "left behind: $(cd "$moved" && find . | tr '\n' ' ')"
[ ! -e "$link" ] || fail "the Start-menu entry was left behind"
run reg query "$key" /reg:64 > /dev/null 2>&1 && fail "the uninstall key was left behind"
echo "installer check: installed, ran, refused while running, refused at the copy, upgraded, uninstalled" \
     "(screenshots: $build/installer-licence-page.png, $build/installed-updater-window.png," \
     "$build/installer-refusal-at-copy.png, $build/installer-refusal.png)"
