#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed (Debian 12 packages; apt runs through sudo when not root and only when
# something is missing), then configures and builds into the given folder.
# Usage: scripts/setup.sh [--run] [build-dir] [extra cmake arguments...]
#   --run: only what building and running the two programs need, and only those two are built;
#          no test tool and no sound server is installed.
#   otherwise: also what the tests need (GoogleTest, a private PulseAudio server, the desktop
#          entry, AppStream and package checkers, an X server for the window tests), and
#          everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."

run_only=0
if [ "${1:-}" = "--run" ]; then
  run_only=1
  shift
fi

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpulse-dev libsdl2-dev libsndfile1-dev libsamplerate0-dev
  ableton-link-dev libasio-dev
  fonts-liberation fonts-ipafont-gothic fonts-dejavu-core
)
if [ "$run_only" = 0 ]; then
  packages+=(
    libgtest-dev
    pulseaudio
    desktop-file-utils appstream dpkg-dev lintian
    xvfb x11-utils
    iproute2 util-linux
  )
fi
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
if [ "$run_only" = 1 ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUMBIRA_BUILD_TESTS=OFF -DZUMBIRA_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$build" --target ZumbiraMetronome Tonkit
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUMBIRA_BUILD_TESTS=ON -DZUMBIRA_BUILD_BENCH=ON "$@" >/dev/null
  cmake --build "$build"
fi
