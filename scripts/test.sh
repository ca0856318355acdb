#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a normal build, its programs on
# the real Linux kernel in a virtual machine, its Debian package, the same suite under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded
# tests under ThreadSanitizer, the reply-listener fuzzer for a bounded time, and the Windows
# build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}

# Every build compiles through ccache. Its cache (~/.cache/ccache, or $CCACHE_DIR) outlives the
# clone, so a CI run on the same machine rebuilds only what changed; paths inside the clone are
# hashed relative to it, so a clone in any other folder finds the same entries.
. scripts/compiler-cache.sh

configure_and_build() {
    local dir=$1; shift
    echo "=== build: $dir"
    cmake -S . -B "$dir" -G Ninja "${compiler_cache[@]}" "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    ninja -C "$dir" -j "$jobs"
}

run_suite() {
    local dir=$1; shift
    echo "=== tests: $dir"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}

configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build

# The normal build's tarq-update and tarq-pedal-sim on Debian's own kernel in a virtual machine,
# over a USB-MIDI cable made of the kernel's virtual USB controller: updates, unplugs, a port
# held by another program and sound devices the user may not open (tests/kernel/).
echo "=== kernel stage"
python3 tests/kernel/kernel_stage.py --build build

# The Debian package, made by cpack in that build as the README says (it packages a Release
# twin of it, configured with the same compiler cache), then lintian, apt install into /usr, a start under Xvfb, and apt purge.
echo "=== package"
CMAKE_BUILD_PARALLEL_LEVEL=$jobs tests/install/debian_package.sh build

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DUPDATER_SANITIZE=address,undefined \
    -DUPDATER_BUILD_BENCHMARKS=OFF
run_suite build-asan

# The threads meet in the panel, the engine and the simulated pedal's own delivery thread.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_SANITIZE=thread \
    -DUPDATER_BUILD_BENCHMARKS=OFF
run_suite build-tsan -L threads

CC=clang CXX=clang++ configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUPDATER_BUILD_FUZZERS=ON -DUPDATER_BUILD_TESTS=OFF -DUPDATER_BUILD_BENCHMARKS=OFF
echo "=== fuzz: reply listener, ${fuzz_seconds}s"
mkdir -p build-fuzz/corpus
build-fuzz/fuzz/reply_listener_fuzzer -max_total_time="$fuzz_seconds" -print_final_stats=1 \
    build-fuzz/corpus fuzz/corpus

# The Windows build (MinGW-w64) and its tests under Wine: the portable suite, the window's
# update on a virtual display, then the installer and its install, run and uninstall.
echo "=== windows"
UPDATER_BUILD_JOBS=$jobs platform/windows/windows.sh test build-win

echo "=== all test suites passed"
