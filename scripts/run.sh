#!/usr/bin/env bash
# Sets up, builds and starts the metronome from the folder that holds both programs (the
# settings file and the tone tool are looked for in the current folder).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
cd build/bin
exec ./ZumbiraMetronome
