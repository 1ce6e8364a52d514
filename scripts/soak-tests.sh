#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every test of an already built folder many times over, as CI runs them once, to find tests
# that fail only now and then. With --busy, a busy loop keeps one core occupied meanwhile, the
# way a shared CI machine is. Prints the time the repeats took and the time per round.
# Usage: scripts/soak-tests.sh [--busy] <build-dir> <rounds> [more ctest arguments, e.g. -R Process]
# The sanitizer settings are those of scripts/test.sh; ctest stops repeating a test at its first
# failure and goes on with the others.
set -euo pipefail
busy=0
if [ "${1:-}" = "--busy" ]; then
  busy=1
  shift
fi
if [ $# -lt 2 ]; then
  sed -n '2,7p' "$0" >&2
  exit 2
fi
build=$1
rounds=$2
shift 2

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1"

loop=""
stop_loop() {
  if [ -n "$loop" ]; then
    kill "$loop" 2>/dev/null || true
    wait "$loop" 2>/dev/null || true
  fi
}
trap stop_loop EXIT
if [ "$busy" = 1 ]; then
  sh -c 'while :; do :; done' &
  loop=$!
fi

start=$(date +%s)
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --repeat "until-fail:$rounds" "$@") || status=$?
elapsed=$(($(date +%s) - start))
echo "== $build: $rounds rounds in ${elapsed} s, $((elapsed / rounds)) s a round (busy loop: $busy)"
exit "$status"
