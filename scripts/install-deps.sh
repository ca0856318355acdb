#!/usr/bin/env bash
# Installs the Debian packages the updater needs to build, run and be tested, and any named as
# arguments (the Windows build's), skipping those already present. Runs as root, or through sudo.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config python3
    # Every build of scripts/test.sh and platform/windows/windows.sh compiles through it.
    ccache
    juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev
    libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libssl-dev zlib1g-dev libcli11-dev
    # Keeping the computer up while the pedal is written (logind's lock over sd-bus), and the
    # private bus with a modelled logind its tests start.
    libsystemd-dev dbus python3-dbusmock
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev dpkg-dev
    xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
    # The package stage: checking the .deb, its desktop entry, metainfo and manual pages.
    lintian appstream desktop-file-utils man-db file
    # The kernel stage: Debian's kernel (downloaded by the stage, not installed) in a virtual
    # machine, its first process and tools from a static busybox.
    qemu-system-x86 busybox-static
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "All build, run and test packages are installed."
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
