#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and starts the metronome from the folder that holds both programs (the
# settings file and the tone tool are looked for in the current folder). Installs only what
# building and running need, builds only the two programs, and leaves the sound system alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run build
cd build/bin
exec ./ZumbiraMetronome
