#!/usr/bin/env bash
# Installs what the build needs (Debian 12 packages; apt runs through sudo when not root and
# only when something is missing), then configures and builds into the given folder.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpulse-dev libsdl2-dev libsndfile1-dev libsamplerate0-dev
  libgtest-dev
  fonts-liberation fonts-ipafont-gothic fonts-dejavu-core
  pulseaudio desktop-file-utils appstream dpkg-dev
)
if [ -n "${ZUMBIRA_EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$ZUMBIRA_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

build="${1:-build}"
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build"
