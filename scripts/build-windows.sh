#!/usr/bin/env bash
# Installs what the Windows build lacks (MinGW-w64, Wine, NSIS), then cross-builds the updater's
# programs and tests for 64-bit Windows into build-win/ (or $1). Runs as root, or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 wine nsis libz-mingw-w64-dev

build=${1:-build-win}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_BENCHMARKS=OFF "${launcher[@]}"
cmake --build "$build" -j "${UPDATER_BUILD_JOBS:-2}"
