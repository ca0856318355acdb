#!/usr/bin/env bash
# Quits the updater at the moment its update thread asks for each kind of box, in both orders
# and with several delays; every run must exit with code 0. That code also says the update
# thread stopped within the panel's 2000 ms: a thread JUCE had to kill aborts the process. The
# time the window took to close is printed, not judged: a busy machine may stretch it.
set -uo pipefail
program=$1
failures=0
runs=0
# The program's own lines are read from its standard output alone: a debug build of JUCE
# writes X errors to standard error, and a line of each may end up run together.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for kind in error illegal refused completion; do
    for order in before after; do
        for delay in 0 2 10 40; do
            runs=$((runs + 1))
            # Only a hang takes this long.
            output=$(timeout 300 "$program" "$kind" "$order" "$delay" 2> "$errors")
            code=$?
            closed=$(sed -n 's/^window closed in \([0-9]*\) ms$/\1/p' <<< "$output")
            if [ "$code" -ne 0 ] || [ -z "$closed" ] || ! grep -q '^box asked for: ' <<< "$output"; then
                echo "FAIL: $kind $order $delay: exit code $code, closed in '${closed}' ms"
                echo "$output" | tail -20
                tail -20 "$errors"
                failures=$((failures + 1))
            else
                echo "ok: $kind $order ${delay} ms: closed in $closed ms"
            fi
        done
    done
done
echo "$runs runs, $failures failed"
[ "$failures" -eq 0 ]
