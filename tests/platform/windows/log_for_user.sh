#!/usr/bin/env bash
# tarq-update.exe --simulated run by a Windows user whose name holds Latin and CJK letters, from
# a folder of that user's: it finds its images there, writes its log under the user's
# %LOCALAPPDATA%\tarq-updater\logs, and the log reads back as the UTF-8 the program meant
# (its own path and the digest of the file at that path). Wine names the profile folder after
# $USER when it makes a prefix, so the prefix is made for that user and kept for the next run.
# Usage: log_for_user.sh <platform/windows/windows.sh> <tarq-update.exe> [prefix]
set -euo pipefail
windows_sh=$1
program=$2
prefix=${3:-${TARQ_WINE_PREFIX:-${TMPDIR:-/tmp}/tarq-wine-$(id -u)}-user}
user='Jürgen日本'
windows_user='C:\users\Jürgen日本'
fail() { echo "log for user: $*" >&2; exit 1; }
launcher() { "$windows_sh" wine "$@"; }

export USER="$user" WINEPREFIX="$prefix"
profile="$prefix/drive_c/users/$user"
if [ ! -d "$profile" ]; then
    [ ! -e "$prefix" ] || [ -f "$prefix/system.reg" ] || fail "$prefix is no Wine prefix: not removed"
    rm -rf "$prefix" "$prefix.lock"
    launcher cmd /c exit 0 > /dev/null 2>&1 || true
    [ -d "$profile" ] || fail "Wine made no profile folder for $user in $prefix"
fi

folder="$profile/Programme 日本"
logs="$profile/AppData/Local/tarq-updater/logs"
rm -rf "$folder" "$logs"
mkdir -p "$folder"
cp "$program" "$folder/tarq-update.exe"
cp -r "$(dirname "$program")/resources" "$folder/resources"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
launcher "$folder/tarq-update.exe" --simulated --progress=plain > "$out" 2>&1 || fail "the update failed: $(tail -3 "$out")"
tr -d '\r' < "$out" | grep -q "Firmware update completed!" || fail "the update did not complete: $(tail -3 "$out")"

shopt -s nullglob
found=("$logs"/*.log)
[ "${#found[@]}" -eq 1 ] || fail "expected one log in $logs, found ${#found[@]}: $(tail -3 "$out")"
log=${found[0]}
said=$(tr -d '\r' < "$out" | sed -n 's/^log: //p')
[ "$said" = "$windows_user\\AppData\\Local\\tarq-updater\\logs\\$(basename "$log")" ] \
    || fail "the program named its log '$said', not the file it wrote ($log)"

text=$(tr -d '\r' < "$log")
iconv -f UTF-8 -t UTF-8 <<< "$text" > /dev/null || fail "the log is not UTF-8"
expected="program: $windows_user\\Programme 日本\\tarq-update.exe version $(launcher "$folder/tarq-update.exe" --version | tr -d '\r' | sed 's/^tarq-update //') md5 $(md5sum < "$folder/tarq-update.exe" | cut -d' ' -f1)"
grep -qxF "$expected" <<< "$text" || fail "the log does not read back as written: expected '$expected' in:
$(head -5 <<< "$text")"
grep -q "Firmware update completed!" <<< "$text" || fail "the log does not end with the update's outcome"

echo "log for user: $log"
