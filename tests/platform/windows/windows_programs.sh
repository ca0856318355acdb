#!/usr/bin/env bash
# The Windows programs as a person or the system meets them, under Wine:
#   help_from_a_console        tarq-updater.exe (a window program) started from a console with
#                              --help, --version and an unknown option: the text is shown in that
#                              console, with the exit codes of a terminal program; with its output
#                              given to a pipe, it goes there
#   session_end_while_writing  tarq-update.exe --simulated, told the session ends (WM_QUERYENDSESSION,
#                              WM_ENDSESSION to its hidden window) while the pedal is being
#                              written: it ends, and its log's last lines and its terminal say why
#   unicode_log_name           tarq-update.exe --log with a name in Latin and CJK letters writes a
#                              log by exactly that name
# Usage: windows_programs.sh CASE <windows.sh> <ProcessProbe.exe> <tarq-updater.exe> <tarq-update.exe>
set -euo pipefail
case_name=$1
windows_sh=$2
probe=$3
updater=$4
update=$5
fail() { echo "$case_name: $*" >&2; exit 1; }
wine_run() { "$windows_sh" wine "$@"; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

case "$case_name" in
help_from_a_console)
    version=$(wine_run "$update" --version | tr -d '\r' | sed 's/^tarq-update //')
    shown=$(wine_run "$probe" console "$updater" --help | tr -d '\r')
    grep -q "^Usage: tarq-updater \[--no-log\] | --help | --version" <<< "$shown" \
        || fail "--help not shown in the console it was started from:
$shown"
    grep -q "Windows lets no program hold off Sleep" <<< "$shown" || fail "--help does not say what the computer's hold keeps off"
    tail -1 <<< "$shown" | grep -qx "exit 0" || fail "--help did not end with 0: $(tail -1 <<< "$shown")"

    shown=$(wine_run "$probe" console "$updater" --version | tr -d '\r')
    grep -qx "tarq-updater $version" <<< "$shown" || fail "--version not shown: $shown"
    tail -1 <<< "$shown" | grep -qx "exit 0" || fail "--version did not end with 0"

    shown=$(wine_run "$probe" console "$updater" --nolog | tr -d '\r')
    grep -qx "tarq-updater: unknown option '--nolog'" <<< "$shown" || fail "the unknown option not shown: $shown"
    tail -1 <<< "$shown" | grep -qx "exit 2" || fail "an unknown option did not end with 2: $(tail -1 <<< "$shown")"

    # Output given to a pipe by whoever started it goes there, as before.
    status=0
    wine_run "$updater" --help > "$dir/out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "--help to a pipe ended with $status"
    tr -d '\r' < "$dir/out" | grep -q "^Usage: tarq-updater" || fail "--help did not reach the pipe: $(cat "$dir/out")"
    ;;
session_end_while_writing)
    cd "$dir"
    # The pedal stays busy in the first erase for a minute: the session ends while it is written.
    said=$(wine_run "$probe" end-session "$update" --simulated --progress=plain --log "session.log" --busy erase:1:60000 \
           | tr -d '\r')
    tail -1 <<< "$said" | grep -qx "exit 130" || fail "not ended with the interruption's code: $said"
    grep -q "^tarq-update: the session ended (a logout or shutdown) while the pedal was being written" <<< "$said" \
        || fail "the terminal was not told: $said"
    [ -f session.log ] || fail "no log"
    log=$(tr -d '\r' < session.log)
    last=$(tail -1 <<< "$log")
    [[ "$last" == *"ended: the session ended while the pedal was being written, exit code 130" ]] \
        || fail "the log's last line is: $last"
    grep -q "the session ended (a logout or shutdown) while the pedal was being written" <<< "$(tail -6 <<< "$log")" \
        || fail "the log's last lines do not say why: $(tail -6 <<< "$log")"
    grep -q "summary requests=" <<< "$log" || fail "the log was not closed as an ending closes it"
    ;;
unicode_log_name)
    cd "$dir"
    name='Jürgen-日本-ログ.log'
    status=0
    wine_run "$update" --simulated --normal-mode --log "$name" > out 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "the pedal in normal mode was updated: $(cat out)"
    [ -f "$name" ] || fail "no log named $name; the folder holds: $(ls)"
    [ "$(ls | grep -c '\.log$')" -eq 1 ] || fail "more than one log: $(ls)"
    grep -q "command line: tarq-update .*--log $name" <<< "$(tr -d '\r' < "$name")" \
        || fail "the log does not name itself as given: $(grep 'command line' "$name")"
    ;;
*) fail "no such case" ;;
esac
echo "$case_name: passed"
