#!/usr/bin/env bash
# Checks the window updater's start-up box for a missing MIDI service, and dismisses it: it
# must appear when the ALSA sequencer cannot be opened, and not when it can.
# Usage: no_midi_service_box.sh PID (the updater, already showing its window)
set -euo pipefail
pid=$1
box=""
if [ -e /dev/snd/seq ]; then
    sleep 1
    if xdotool search --onlyvisible --name "^No MIDI service$" > /dev/null 2>&1; then
        echo "FAIL: a 'No MIDI service' box with the sequencer present"
        exit 1
    fi
    exit 0
fi
for _ in $(seq 1 2400); do
    box=$(xdotool search --onlyvisible --name "^No MIDI service$" 2>/dev/null | head -n 1 || true)
    [ -n "$box" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: the updater exited"; exit 1; }
    sleep 0.1
done
[ -n "$box" ] || { echo "FAIL: no 'No MIDI service' box without the ALSA sequencer"; exit 1; }
# The modal box has the keyboard focus; Return presses its "OK". A box not yet ready for keys
# is sent it again.
for _ in $(seq 1 600); do
    xdotool key Return
    sleep 0.2
    xdotool search --onlyvisible --name "^No MIDI service$" > /dev/null 2>&1 || { echo "'No MIDI service' box shown and dismissed"; exit 0; }
done
echo "FAIL: the 'No MIDI service' box did not go on Return"
exit 1
