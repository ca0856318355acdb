#!/usr/bin/env bash
# Starts the real updater on the current (virtual) display, checks its window and saves a
# screenshot of it.
set -euo pipefail
updater=$1
screenshot=$2

"$updater" > /dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT

window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name "^Tarq R3ux System v1.21 Updater$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "FAIL: no window titled 'Tarq R3ux System v1.21 Updater' appeared"
    exit 1
fi
sleep 0.5

info=$(xwininfo -id "$window")
width=$(awk '/Width:/ {print $2}' <<< "$info")
height=$(awk '/Height:/ {print $2}' <<< "$info")
# A one-pixel border round the panel, and the 26-pixel title bar above it.
if [ "$width" -ne 502 ] || [ "$height" -ne 238 ]; then
    echo "FAIL: window is ${width}x${height}, expected 502x238 (500x210 panel, title bar, border)"
    exit 1
fi
if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the updater exited"
    exit 1
fi

import -window "$window" "$screenshot"
echo "window ${width}x${height}; screenshot: $screenshot"
