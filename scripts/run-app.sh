#!/usr/bin/env bash
# Installs what is missing, builds and starts Quorrel (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release
cmake --build --preset release --target quorrel
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a build/release/src/shell/quorrel "$@"
fi
exec build/release/src/shell/quorrel "$@"
