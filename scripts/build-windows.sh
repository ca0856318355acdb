#!/usr/bin/env bash
# Installs what the Windows build lacks (MinGW-w64, Wine, NSIS), then cross-builds the updater's
# programs and tests for 64-bit Windows into build-win/ (or $1). Runs as root, or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-mingw-w64-x86-64-posix wine64 wine nsis libz-mingw-w64-dev juce-modules-source libcli11-dev googletest
          cmake ninja-build xvfb xauth xdotool imagemagick)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
fi

build=${1:-build-win}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_BENCHMARKS=OFF "${launcher[@]}"
cmake --build "$build" -j "${UPDATER_BUILD_JOBS:-2}"
