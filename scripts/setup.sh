#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and running need.
# Idempotent: asks apt only for what is missing, and updates the index only then.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libicu-dev
    libbenchmark-dev libsimdjson-dev ripgrep
    libxcb1-dev libxcb-keysyms1-dev libxcb-xkb-dev libfontconfig-dev
    clang libclang-rt-14-dev lld clang-format xvfb xauth xdotool dbus
    fonts-noto-color-emoji fonts-dejavu-core
    desktop-file-utils appstream imagemagick
    python3 python3-dbus python3-gi
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
