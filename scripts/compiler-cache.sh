# Sourced by the build scripts: the CMake options that put ccache in front of every compiler,
# and the settings that let a clone in any folder share one cache. The cache stays where ccache
# keeps it (~/.cache/ccache, or $CCACHE_DIR), so builds on the same machine carry it over.
# shellcheck shell=bash
compiler_cache=()
if command -v ccache > /dev/null; then
    compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths below the clone are hashed relative to it, and the build folder's own path is left
    # out of the hash of debug builds: the same source in another folder is the same entry.
    CCACHE_BASEDIR=$(pwd -P)
    export CCACHE_BASEDIR
    export CCACHE_NOHASHDIR=true
fi
