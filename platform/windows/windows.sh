#!/usr/bin/env bash
# The Windows build on Debian, in one script:
#   windows.sh build [folder]       installs what the cross build lacks (MinGW-w64, Wine, NSIS),
#                                   then cross-builds the programs and tests into build-win/ or folder
#   windows.sh test [folder]        build, the tests under Wine (ctest), the installer and its check
#                                   under Wine (install, run, the window, uninstall); prints each
#                                   stage's time
#   windows.sh wine PROGRAM [ARG]   runs a Windows program under Wine with a prefix of its own
#                                   (WINEPREFIX, TARQ_WINE_PREFIX, or one in the temporary folder)
#                                   and without Wine's debug lines, so its output is the program's
#                                   alone; ctest runs every test program through this
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

build() {
    local dir=${1:-build-win}
    cd "$source_dir"
    scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 wine nsis libz-mingw-w64-dev
    . scripts/compiler-cache.sh
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=platform/windows/mingw-w64-x86_64.cmake \
          -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_BENCHMARKS=OFF "${compiler_cache[@]}"
    cmake --build "$dir" -j "${UPDATER_BUILD_JOBS:-2}"
}

stage() {
    local name=$1
    shift
    local start=$SECONDS
    "$@"
    echo "windows.sh test: $name took $((SECONDS - start)) s"
}

test_all() {
    local dir=${1:-build-win}
    cd "$source_dir"
    stage build build "$dir"
    stage tests ctest --test-dir "$dir" --output-on-failure -j "${UPDATER_BUILD_JOBS:-2}" --timeout 600
    stage installer cmake --build "$dir" --target windows-installer
    stage installer-check tests/support/on_virtual_display.sh tests/install/windows_installer.sh "$dir"
}

wine_run() {
    if [ -z "${WINEPREFIX:-}" ]; then
        export WINEPREFIX="${TARQ_WINE_PREFIX:-${TMPDIR:-/tmp}/tarq-wine-$(id -u)}"
    fi
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
    local wine=/usr/lib/wine/wine64
    [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
    local wineserver=/usr/lib/wine/wineserver
    [ -x "$wineserver" ] || wineserver=$(command -v wineserver)

    # Set once per prefix; the lock keeps two first runs from setting it together.
    # - JUCE's message loop lives in a hidden window, and Wine makes windows only through a
    #   display driver: with no X display (DISPLAY unset) none loads, so no window is made and
    #   every message posted from another thread is lost. Null, the fallback after X11, makes
    #   windows that are never shown.
    # - The test displays (Xvfb) have no window manager. Windows Wine leaves to one never get the
    #   keyboard, and each one closed waits seconds for a manager to withdraw it (a box with its
    #   four shadows: about 20 s); Wine places unmanaged windows and gives them the keyboard itself.
    local marker="$WINEPREFIX/.tarq-settings-1"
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
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
    build) build "$@" ;;
    test) test_all "$@" ;;
    wine) wine_run "$@" ;;
    *) echo "usage: $0 build|test [folder] | wine PROGRAM [ARGUMENTS]" >&2; exit 2 ;;
esac
