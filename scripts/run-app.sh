#!/usr/bin/env bash
# Installs what is missing, builds quorrel and quorrel-cli and starts Quorrel (under Xvfb when
# there is no display, on a private session bus when there is none).
#   scripts/run-app.sh [--demo] [quorrel arguments...]
# --demo runs it in a throw-away profile over the built-in demo vault instead of your vaults.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=false
if [ "${1:-}" = "--demo" ]; then
    demo=true
    shift
fi

scripts/setup.sh
if [ ! -e build/release/src/shell/quorrel ]; then
    echo "Building Quorrel for the first time: this takes several minutes on a small machine." >&2
fi
cmake --preset release
# Ninja shows its progress as [done/total] steps.
cmake --build --preset release --target quorrel quorrel-cli

if $demo; then
    # shellcheck source=scripts/demo-profile.sh
    source scripts/demo-profile.sh
fi
run=(build/release/src/shell/quorrel "$@")
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
    # Without a session bus quorrel-cli cannot reach the app and reminders are off: give it a
    # private bus of its own, and say how to reach it from another terminal.
    cli="$(pwd)/build/release/src/cli/quorrel-cli"
    run=(dbus-run-session -- bash -c '
        echo "Quorrel runs on a private session bus. To reach it from another terminal:" >&2
        echo "  DBUS_SESSION_BUS_ADDRESS=\"$DBUS_SESSION_BUS_ADDRESS\" $0 shortcuts" >&2
        exec "$@"' "$cli" "${run[@]}")
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    run=(xvfb-run -a "${run[@]}")
fi
# Not exec'd: the demo profile is removed once Quorrel ends.
"${run[@]}"
