#!/usr/bin/env bash
# The Debian package as a user and a distribution meet it: built by cpack in the given build
# (as the README says), checked by lintian and the desktop and AppStream validators, installed
# with apt into /usr, started on a virtual display, and removed again.
# Installing needs root (or sudo without a password); elsewhere that part is skipped, loudly.
# Usage: debian_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
package=tarq-updater
max_deb_bytes=$((6 * 1024 * 1024)) # 3 MB of placeholder images, the rest programs

as_root=()
can_install=yes
if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2> /dev/null; then as_root=(sudo -n); else can_install=no; fi
fi
apt_get() {
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -y -q -o DPkg::Lock::Timeout=120 "$@" < /dev/null
}
is_installed() {
    dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "ok installed"
}

# World-readable, so lintian can run unprivileged and apt's sandbox user can read the .deb.
work=$(mktemp -d)
chmod 755 "$work"
installed_here=no
cleanup() {
    if [ "$installed_here" = yes ] && is_installed; then
        echo "removing $package after a failure"
        apt_get purge "$package" > /dev/null 2>&1 || echo "WARNING: could not remove $package"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

echo "--- cpack in $build"
(cd "$build" && cpack) > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb_name="${package}_${version}_$(dpkg --print-architecture).deb"
[ -f "$build/$deb_name" ] || { cat "$work/cpack.log"; fail "cpack wrote no $deb_name"; }
cp "$build/$deb_name" "$work/"
chmod 644 "$work/$deb_name"
deb="$work/$deb_name"

size=$(stat -c %s "$deb")
echo "$deb_name: $size bytes"
[ "$size" -le "$max_deb_bytes" ] || fail "$deb_name is $size bytes, more than $max_deb_bytes"

echo "--- lintian"
lintian_user=()
if [ "$(id -u)" -eq 0 ] && id nobody > /dev/null 2>&1; then
    lintian_user=(runuser -u nobody --) # lintian refuses to stay quiet as root
fi
mkdir -m 1777 "$work/home"
if ! "${lintian_user[@]}" env HOME="$work/home" lintian --info --fail-on error,warning,info "$deb" > "$work/lintian.log" 2>&1; then
    cat "$work/lintian.log"
    fail "lintian"
fi
if [ -s "$work/lintian.log" ]; then
    cat "$work/lintian.log"
    fail "lintian printed something"
fi
echo "lintian: nothing to say, infos included"

echo "--- contents"
root="$work/root"
dpkg-deb -x "$deb" "$root"
description=$(dpkg-deb -f "$deb" Description)
maintainer=$(dpkg-deb -f "$deb" Maintainer)
echo "Maintainer: $maintainer"
grep -qi "placeholder" <<< "$description" || fail "the description does not say what the images are"
for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    file -b "$program" | grep -q ", stripped" || fail "$name is not stripped"
    [ -f "$root/usr/share/man/man1/$name.1.gz" ] || fail "$name has no manual page"
done
for image in BOOT FS MAIN MAININFO PRESET; do
    [ -f "$root/usr/share/tarq-updater/resources/$image.BIN" ] || fail "$image.BIN is not in the package"
done
[ -f "$root/usr/share/doc/$package/copyright" ] || fail "no copyright file"
out=$(desktop-file-validate "$root"/usr/share/applications/*.desktop 2>&1) && [ -z "$out" ] \
    || { echo "$out"; fail "desktop-file-validate"; }
# The metainfo, desktop entry and icon together, as a software centre reads them.
out=$(appstreamcli validate-tree --pedantic --no-net "$root" 2>&1) && ! grep -q '^[EWIP]:' <<< "$out" \
    || { echo "$out"; fail "appstreamcli validate-tree"; }

if [ "$can_install" = no ]; then
    echo "SKIPPED: installing $deb_name needs root or sudo without a password"
    exit 0
fi

echo "--- apt install"
if is_installed; then
    echo "$package is already installed (a previous run?): removing it first"
    apt_get purge "$package" > /dev/null
fi
installed_here=yes
apt_get install --no-install-recommends "$deb" > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt install"; }
is_installed || fail "$package is not installed after apt install"
dpkg-query -L "$package" > "$work/files"

[ -x /usr/bin/tarq-updater ] || fail "/usr/bin/tarq-updater is missing"
[ "$(man -w tarq-updater)" = /usr/share/man/man1/tarq-updater.1.gz ] || fail "man does not find tarq-updater(1)"
/usr/bin/tarq-updater-simulated --help > /dev/null || fail "tarq-updater-simulated --help"
/usr/bin/tarq-pedal-sim --help > /dev/null || fail "tarq-pedal-sim --help"

mkdir -p "$build/package-check"
xvfb-run -a -s "-screen 0 1280x800x24" \
    "$here/start_installed_updater.sh" /usr/bin/tarq-updater "$build/package-check/installed-updater.png"
xvfb-run -a -s "-screen 0 1280x800x24" "$here/start_installed_updater.sh" /usr/bin/tarq-updater-simulated

echo "--- apt purge"
apt_get purge "$package" > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt purge"; }
installed_here=no
! is_installed || fail "$package is still installed after apt purge"
while IFS= read -r path; do
    [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left after apt purge"
done < "$work/files"
[ ! -e /usr/share/tarq-updater ] || fail "/usr/share/tarq-updater is left after apt purge"
echo "package built, checked, installed, started and removed"
