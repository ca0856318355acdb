#!/usr/bin/env bash
# Runs a command on a virtual display (Xvfb) of its own, taking xvfb-run's options (-a, -s ARGS).
# Xvfb chooses a free display number itself (-displayfd): xvfb-run -a guesses one from the lock
# files, and two tests started at the same moment may guess the same one, so that one test's
# window opens on the other's server, or its server never starts. The server never resets: by
# default it does whenever its last client leaves, and a program connecting just then (while a
# script's xdotool comes and goes) is refused.
set -u
server_args="-screen 0 1280x800x24"
while [ $# -gt 0 ]; do
    case $1 in
        -a) shift ;;
        -s) server_args=$2; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done

number_file=$(mktemp)
# shellcheck disable=SC2086 # the server's arguments are words, as xvfb-run takes them
Xvfb -displayfd 3 -nolisten tcp -noreset $server_args 3> "$number_file" 2> /dev/null &
server=$!
cleanup() { kill "$server" 2> /dev/null; wait "$server" 2> /dev/null; rm -f "$number_file"; }
trap cleanup EXIT

# Only a server that cannot start takes a minute; it writes its number once it accepts clients.
for _ in $(seq 1 600); do
    [ -s "$number_file" ] && break
    kill -0 "$server" 2> /dev/null || { echo "on_virtual_display: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
number=$(tr -dc '0-9' < "$number_file")
[ -n "$number" ] || { echo "on_virtual_display: Xvfb chose no display" >&2; exit 1; }

DISPLAY=":$number" "$@"
