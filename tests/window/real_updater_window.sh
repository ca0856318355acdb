#!/usr/bin/env bash
# Starts the real updater on the current (virtual) display, checks its window and saves a
# screenshot of it.
set -euo pipefail
updater=$1
screenshot=$2

state=$(mktemp -d)
XDG_STATE_HOME="$state" "$updater" > /dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$state"' EXIT

# The window is looked for every 0.1 s for up to four minutes: a busy machine may take a while
# to start the updater, and only a hang takes that long.
tries=2400
window=""
for _ in $(seq 1 $tries); do
    window=$(xdotool search --onlyvisible --name "^Tarq R3ux System v1.21 Updater$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "FAIL: no window titled 'Tarq R3ux System v1.21 Updater' appeared; the windows shown:"
    for w in $(xdotool search --onlyvisible --name "" 2>/dev/null); do echo "  '$(xdotool getwindowname "$w")'"; done
    import -window root "${screenshot%.png}-failed.png" && echo "the screen: ${screenshot%.png}-failed.png"
    exit 1
fi

# Without the ALSA sequencer the updater says so in one box over its window; it is read and
# dismissed like a user would, and with the sequencer there must be no such box.
"$(dirname "$0")/no_midi_service_box.sh" "$pid"
# Every run that shows a box leaves a log, this one too.
if [ ! -e /dev/snd/seq ]; then
    if ! grep -qs 'box icon=warning title="No MIDI service"' "$state"/tarq-updater/*_tarq-updater.log; then
        echo "FAIL: no log with the 'No MIDI service' box in $state/tarq-updater/"
        ls -la "$state"/tarq-updater/ 2>&1
        exit 1
    fi
    echo "the 'No MIDI service' box is in the log"
fi

# A one-pixel border round the panel, and the 26-pixel title bar above it. The window manager
# may still be placing it, so its size is looked at until it is right or the time is up.
for _ in $(seq 1 $tries); do
    info=$(xwininfo -id "$window")
    width=$(awk '/Width:/ {print $2}' <<< "$info")
    height=$(awk '/Height:/ {print $2}' <<< "$info")
    [ "$width" -eq 502 ] && [ "$height" -eq 238 ] && break
    sleep 0.1
done
if [ "$width" -ne 502 ] || [ "$height" -ne 238 ]; then
    echo "FAIL: window is ${width}x${height}, expected 502x238 (500x210 panel, title bar, border)"
    exit 1
fi
if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the updater exited"
    exit 1
fi

sleep 0.5 # lets the first paint land in the screenshot
import -window "$window" "$screenshot"
echo "window ${width}x${height}; screenshot: $screenshot"
