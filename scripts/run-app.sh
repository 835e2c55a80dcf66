#!/usr/bin/env bash
# Installs what is missing, builds and starts Quorrel (under Xvfb when there is no display).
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
cmake --preset release
cmake --build --preset release --target quorrel

if $demo; then
    # shellcheck source=scripts/demo-profile.sh
    source scripts/demo-profile.sh
fi
run=(build/release/src/shell/quorrel "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    run=(xvfb-run -a "${run[@]}")
fi
# Not exec'd: the demo profile is removed once Quorrel ends.
"${run[@]}"
