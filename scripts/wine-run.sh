#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix of its own (WINEPREFIX, or one in the
# temporary folder) and without Wine's debug lines, so its output is the program's alone.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="${TARQ_WINE_PREFIX:-${TMPDIR:-/tmp}/tarq-wine-$(id -u)}"
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

# Set once per prefix; the lock keeps two first runs from setting it together.
# - JUCE's message loop lives in a hidden window, and Wine makes windows only through a display
#   driver: with no X display (DISPLAY unset) none loads, so no window is made and every
#   message posted from another thread is lost. Null, the fallback after X11, makes windows
#   that are never shown.
# - The test displays (Xvfb) have no window manager. Windows Wine leaves to one never get the
#   keyboard, and each one closed waits seconds for a manager to withdraw it (a box with its
#   four shadows: about 20 s); Wine places unmanaged windows and gives them the keyboard itself.
marker="$WINEPREFIX/.tarq-settings-1"
if [ ! -e "$marker" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -e "$marker" ]; then
            "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f > /dev/null
            "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null
            # The desktop that reg started chose its driver before the values were there.
            "$wineserver" -w
            touch "$marker"
        fi
    ) 9> "$WINEPREFIX.lock"
fi
exec "$wine" "$@"
