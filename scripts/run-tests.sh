#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs the whole test suite
# headless. Extra arguments go to ctest (e.g. -R model).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset ci
cmake --build --preset ci
QT_QPA_PLATFORM=offscreen ctest --preset ci "$@"
