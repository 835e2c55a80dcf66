#!/bin/sh
# Runs a command inside a private desktop session: its own D-Bus session bus and, with --x11,
# its own Xvfb display on a number the server picks itself, so parallel runs never collide.
# -noreset: a server that resets when its last client leaves refuses the next one meanwhile.
# The bus (session-bus.conf) can start no service installed on the machine, so a test sees
# exactly the services it starts itself; QRL_PRIVATE_SESSION=1 tells it the bus is its own.
#   run-in-session.sh [--x11] command [arguments...]
set -eu

config="$(dirname "$0")/session-bus.conf"
export QRL_PRIVATE_SESSION=1

if [ "${1:-}" = "--x11" ]; then
    shift
    dir=$(mktemp -d)
    trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
    mkfifo "$dir/display"
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x800x24 3>"$dir/display" 2>"$dir/log" &
    xvfb=$!
    if ! read -r number <"$dir/display"; then
        cat "$dir/log" >&2
        exit 1
    fi
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY
    dbus-run-session --config-file="$config" -- "$@"
    exit $?
fi
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session --config-file="$config" -- "$@"
