#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix of its own (WINEPREFIX, or one beside the
# build) and without Wine's debug lines, so its output is the program's alone.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="${TARQ_WINE_PREFIX:-${TMPDIR:-/tmp}/tarq-wine-$(id -u)}"
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
exec "$wine" "$@"
