#!/usr/bin/env bash
# Installs what is missing, builds, and starts the updater:
#  - on a desktop with MIDI devices: the real updater;
#  - on a desktop without any: the updater with a simulated pedal plugged in, so you can see a
#    whole update without hardware;
#  - with no display at all: the simulated-pedal updater on a virtual display, clicked through
#    one update, with screenshots of each step.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "=== building"
. scripts/compiler-cache.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${compiler_cache[@]}" > build.configure.log 2>&1 \
    || { cat build.configure.log; exit 1; }
ninja -C build -j "$(nproc)" TarqUpdater TarqUpdaterSimulated wm_close

# MIDI clients other than the sequencer's own "System" and "Midi Through".
midi_devices() {
    [ -e /dev/snd/seq ] && [ -r /proc/asound/seq/clients ] || { echo 0; return; }
    grep -E '^Client +[0-9]+ : "' /proc/asound/seq/clients | grep -cvE '"(System|Midi Through)"' || true
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    out="$PWD/build/demo"
    echo "=== no display: running one update with a simulated pedal on a virtual display"
    xvfb-run -a -s "-screen 0 1280x800x24 -noreset" python3 tests/e2e/e2e_update.py full-update \
        --updater build/tarq-updater-simulated --resources resources --outdir "$out" \
        --wm-close build/tests/e2e/wm_close
    echo "How it ended, as the updater reported it:"
    grep -E '^(box|end):' "$out/full-update.log" | sed 's/^/  /'
    echo "Screenshots and the pedal's capture and flash: $out"
    exit 0
fi

if [ "$(midi_devices)" -gt 0 ]; then
    echo "=== starting the updater (MIDI devices found)"
    exec build/tarq-updater
fi

echo "=== no MIDI devices found: starting the updater with a simulated pedal plugged in."
echo "    Choose \"Simulated Pedal\" (already selected) and press \"Execute\" to watch a whole update."
echo "    With the real pedal connected, start build/tarq-updater instead."
exec build/tarq-updater-simulated --reply-delay 2
