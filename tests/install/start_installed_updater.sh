#!/usr/bin/env bash
# Starts an installed updater on the current (virtual) display and waits for its window: it
# must find its images (a missing or changed one shows an error box before the window).
# Usage: start_installed_updater.sh PROGRAM [SCREENSHOT.png]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
screenshot=${2:-}
log=$(mktemp)
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi; rm -f "$log"' EXIT

"$program" > "$log" 2>&1 &
pid=$!
for _ in $(seq 1 150); do
    if xdotool search --onlyvisible --name "^ERROR$" > /dev/null 2>&1; then
        [ -z "$screenshot" ] || import -window root "$screenshot" || true
        echo "FAIL: $program showed an error box"
        exit 1
    fi
    if xdotool search --onlyvisible --name "^Tarq R3ux System v1.21 Updater$" > /dev/null 2>&1; then
        if [ "$(basename "$program")" = tarq-updater-simulated ]; then
            # Its MIDI device is the simulated pedal, inside the program: never that box.
            sleep 1
            if xdotool search --onlyvisible --name "^No MIDI service$" > /dev/null 2>&1; then
                echo "FAIL: $program showed a 'No MIDI service' box"
                exit 1
            fi
        else
            # Without the ALSA sequencer one box says so; it is checked and dismissed first.
            "$here/../window/no_midi_service_box.sh" "$pid"
        fi
        # Boxes are raised once the window is up: look again before calling it clean.
        sleep 1
        if xdotool search --onlyvisible --name "^ERROR$" > /dev/null 2>&1; then
            [ -z "$screenshot" ] || import -window root "$screenshot" || true
            echo "FAIL: $program showed an error box"
            exit 1
        fi
        if [ -n "$screenshot" ]; then
            import -window root "$screenshot"
            echo "screenshot of $program: $screenshot"
        fi
        echo "$program started with its images"
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: $program exited"; cat "$log"; exit 1; }
    sleep 0.1
done
echo "FAIL: $program showed no window"
cat "$log"
exit 1
