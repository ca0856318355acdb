#!/usr/bin/env bash
# Installs the build into a scratch prefix: tarq-update lands beside the window, finds the
# images under its own prefix, and completes an update against its simulated pedal, leaving
# its log in the state folder.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
[ -x "$prefix/bin/tarq-update" ] || { echo "FAIL: bin/tarq-update was not installed"; exit 1; }
[ ! -e "$prefix/bin/resources" ] || { echo "FAIL: images installed beside the program"; exit 1; }

code=0
env -u DISPLAY XDG_STATE_HOME="$prefix/state" "$prefix/bin/tarq-update" --simulated \
    < /dev/null > "$prefix/out.txt" 2> "$prefix/err.txt" || code=$?
if [ "$code" -ne 0 ] || [ "$(tail -1 "$prefix/out.txt")" != "Firmware update completed!" ]; then
    echo "FAIL: the installed tarq-update exited with $code"
    cat "$prefix/out.txt" "$prefix/err.txt"
    exit 1
fi
log=$(ls "$prefix"/state/tarq-updater/*_tarq-update.log)
grep -q "images folder: $prefix/share/tarq-updater/resources" "$log" || { echo "FAIL: images not from the prefix"; cat "$log"; exit 1; }
[ "$(tail -1 "$log")" = "ended: completed, exit code 0" ] || { echo "FAIL: log ending"; tail -3 "$log"; exit 1; }
echo "installed tarq-update completed an update with the images of $prefix"
