#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test: the normal build, then the timer and sound tests under
# ThreadSanitizer, all tests under AddressSanitizer with UndefinedBehaviorSanitizer, and a short
# run of each fuzz target.
# Headless: Qt's offscreen platform, and no sound device is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== build and test"
scripts/setup.sh build
(cd build && ctest --output-on-failure -j "$jobs")

echo "== ThreadSanitizer: timer, sound and engine"
scripts/setup.sh build-tsan -DZUMBIRA_SANITIZE=thread -DZUMBIRA_BUILD_GUI=OFF -DZUMBIRA_BUILD_BENCH=OFF
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j "$jobs")

echo "== AddressSanitizer and UndefinedBehaviorSanitizer: everything"
scripts/setup.sh build-asan -DZUMBIRA_SANITIZE=address,undefined -DZUMBIRA_BUILD_BENCH=OFF
(cd build-asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" ctest --output-on-failure -j "$jobs")

echo "== fuzzing: each target briefly (scripts/fuzz.sh 600 for ten minutes each)"
scripts/fuzz.sh 15
