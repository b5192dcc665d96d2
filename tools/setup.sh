#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build and the tests need that are
# not yet on this machine. Does nothing when everything is present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev clang-format
    juce-modules-source libasound2-dev libcurl4-openssl-dev libfreetype-dev
    libgtk-3-dev libwebkit2gtk-4.0-dev libx11-dev libxext-dev libxinerama-dev
    libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev libjpeg-dev libpng-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core fonts-liberation2 fonts-noto-cjk xdg-utils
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

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
