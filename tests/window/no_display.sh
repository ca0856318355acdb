#!/usr/bin/env bash
# The window programs started where there is no display: one line saying so and exit code 1,
# never a crash; --help and --version need no display.
set -uo pipefail
updater=$1
simulated=$2
failures=0
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# A display number with no server: no socket and no lock file.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

fail() { echo "FAIL: $*"; echo "  stdout: $(cat "$out")"; echo "  stderr: $(cat "$err")"; failures=$((failures + 1)); }

# matches FILE PATTERN: the pattern matches the file's whole text; an empty one, an empty file.
matches() {
    if [ -z "$2" ]; then [ ! -s "$1" ]; else grep -Eqz "^$2\$" "$1"; fi
}

# expect CODE STDOUT-PATTERN STDERR-PATTERN -- COMMAND...
expect() {
    local code=$1 stdout=$2 stderr=$3
    shift 4
    "$@" > "$out" 2> "$err" < /dev/null
    local got=$?
    # A debug build of the framework announces its version first.
    sed -i '/^JUCE v[0-9]/d' "$err"
    [ "$got" -eq "$code" ] || { fail "$* exited with $got, expected $code"; return; }
    matches "$out" "$stdout" || { fail "$*: unexpected standard output"; return; }
    matches "$err" "$stderr" || { fail "$*: unexpected standard error"; return; }
    echo "ok: $*"
}

for program in "$updater" "$simulated"; do
    name=$(basename "$program")
    line="$name: no display \(DISPLAY is not set or cannot be opened\); use tarq-update to update from a terminal"$'\n'
    expect 1 "" "$line" -- env -u DISPLAY "$program"
    expect 1 "" "$line" -- env DISPLAY= "$program"
    expect 1 "" "$line" -- env DISPLAY=":$free" "$program"
    expect 0 "Usage: $name .*" "" -- env -u DISPLAY "$program" --help
done
expect 0 "tarq-updater 1\.0"$'\n' "" -- env -u DISPLAY "$updater" --version
# A word it does not know is refused before the display is looked for: a typo of --no-log
# taken silently would write the log it was meant to keep off.
expect 2 "" "tarq-updater: unknown option '--no-logs'"$'\n'"Try 'tarq-updater --help'\."$'\n' -- env -u DISPLAY "$updater" --no-logs
expect 2 "" "tarq-updater: unexpected argument 'now'"$'\n'"Try 'tarq-updater --help'\."$'\n' -- env -u DISPLAY "$updater" --no-log now
expect 1 "" "tarq-updater: no display .*" -- env -u DISPLAY "$updater" --no-log
# The simulated pedal's options are read before the display is looked for.
expect 2 "" "tarq-updater-simulated: unknown option '--no-such-option'"$'\n'"Usage: .*" -- env -u DISPLAY "$simulated" --no-such-option
expect 1 "" "$(basename "$simulated"): no display .*" -- env -u DISPLAY "$simulated" --reply-delay 3

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
