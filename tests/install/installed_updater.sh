#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks what lands where a desktop expects it, and
# starts the installed updater on the current (virtual) display: it must find its images
# under its own prefix.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

for file in bin/tarq-updater share/applications/tarq-updater.desktop \
            share/icons/hicolor/128x128/apps/tarq-updater.png \
            share/metainfo/org.example.tarq_updater.metainfo.xml \
            share/doc/tarq-updater/copyright share/doc/tarq-updater/changelog.gz \
            share/tarq-updater/resources/{BOOT,FS,MAIN,MAININFO,PRESET}.BIN; do
    [ -f "$prefix/$file" ] || { echo "FAIL: $file was not installed"; exit 1; }
done
for program in "$prefix"/bin/*; do
    page="$prefix/share/man/man1/$(basename "$program").1.gz"
    [ -f "$page" ] || { echo "FAIL: $(basename "$program") has no manual page"; exit 1; }
done
grep -q '^Exec=tarq-updater$' "$prefix/share/applications/tarq-updater.desktop"
[ ! -e "$prefix/bin/resources" ] || { echo "FAIL: images installed beside the program"; exit 1; }

"$here/start_installed_updater.sh" "$prefix/bin/tarq-updater"

# Started with no display, the installed programs say so and end; they do not crash.
for program in tarq-updater tarq-updater-simulated; do
    status=0
    # A debug build of the framework announces its version first.
    message=$(env -u DISPLAY "$prefix/bin/$program" 2>&1 > /dev/null) || status=$?
    message=$(printf '%s\n' "$message" | grep -v '^JUCE v[0-9]' || true)
    if [ "$status" -ne 1 ] || [ "$message" != "$program: no display (DISPLAY is not set or cannot be opened); use tarq-update to update from a terminal" ]; then
        echo "FAIL: $program with no display exited with $status: $message"
        exit 1
    fi
done
echo "with no display: one line and exit status 1"
