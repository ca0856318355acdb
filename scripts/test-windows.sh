#!/usr/bin/env bash
# The Windows build's tests on Debian: cross-builds (scripts/build-windows.sh), runs the
# portable tests and the window's update under Wine, builds the installer and checks it under
# Wine (install, run, the window, uninstall). Prints each stage's time.
# Usage: test-windows.sh [build folder, default build-win]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}

stage() {
    local name=$1
    shift
    local start=$SECONDS
    "$@"
    echo "test-windows: $name took $((SECONDS - start)) s"
}

stage build ./scripts/build-windows.sh "$build"
stage tests ctest --test-dir "$build" --output-on-failure -j "${UPDATER_BUILD_JOBS:-2}" --timeout 600
stage installer cmake --build "$build" --target windows-installer
stage installer-check tests/support/on_virtual_display.sh tests/windows/installer_check.sh "$build"
