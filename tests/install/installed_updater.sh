#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks what lands where a desktop expects it, and
# starts the installed updater on the current (virtual) display: it must find its images
# (a missing one would show an error box instead of the window).
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$prefix"' EXIT
pid=""

cmake --install "$build" --prefix "$prefix" > /dev/null

for file in bin/tarq-updater share/applications/tarq-updater.desktop \
            share/icons/hicolor/128x128/apps/tarq-updater.png \
            share/tarq-updater/resources/{BOOT,FS,MAIN,MAININFO,PRESET}.BIN; do
    [ -f "$prefix/$file" ] || { echo "FAIL: $file was not installed"; exit 1; }
done
grep -q '^Exec=tarq-updater$' "$prefix/share/applications/tarq-updater.desktop"
[ ! -e "$prefix/bin/resources" ] || { echo "FAIL: images installed beside the program"; exit 1; }

"$prefix/bin/tarq-updater" > "$prefix/updater.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
    if xdotool search --onlyvisible --name "^Tarq R3ux System v1.21 Updater$" > /dev/null 2>&1; then
        if xdotool search --onlyvisible --name "^ERROR$" > /dev/null 2>&1; then
            echo "FAIL: the installed updater showed an error box"
            exit 1
        fi
        echo "installed updater started with its images from $prefix/share/tarq-updater/resources"
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: the installed updater exited"; cat "$prefix/updater.log"; exit 1; }
    sleep 0.1
done
echo "FAIL: the installed updater showed no window (an image box is up instead?)"
exit 1
