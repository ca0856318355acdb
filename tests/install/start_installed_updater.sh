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
# Every 0.1 s for up to five minutes: only a hang takes that long.
for _ in $(seq 1 3000); do
    if xdotool search --onlyvisible --name "^ERROR$" > /dev/null 2>&1; then
        [ -z "$screenshot" ] || import -window root "$screenshot" || true
        echo "FAIL: $program showed an error box"
        exit 1
    fi
    if xdotool search --onlyvisible --name "^Tarq R3ux System v1.21 Updater$" > /dev/null 2>&1; then
        if [ "$(basename "$program")" = tarq-updater-simulated ]; then
            # Its MIDI device is the simulated pedal, inside the program: never that box. It
            # prints every box it shows ("box: ..."), and the start-up boxes come before its
            # window is shown.
            if grep -q '^box: ' "$log"; then
                echo "FAIL: $program showed a box:"
                cat "$log"
                exit 1
            fi
        else
            # Without the ALSA sequencer one box says so; it is checked and dismissed first.
            "$here/../window/no_midi_service_box.sh" "$pid"
        fi
        # An image's box holds the window back until it is dismissed: one up now is a failure.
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
