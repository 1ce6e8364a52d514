#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each, one after the other,
# for the given number of seconds on a copy of its seed corpus (fuzz/corpus/<target>/).
# Exits non-zero when a target crashes or breaks an invariant; the input that did it is kept as
# build-fuzz/findings/<target>-crash-*. Headless: Qt's offscreen platform, no sound device.
# Usage: scripts/fuzz.sh [seconds-per-target] [target...]   (default 30 s, every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
export QT_QPA_PLATFORM=offscreen

# Installs what the build needs, clang (with libFuzzer and the sanitizers) among it; setup.sh
# also brings the normal build up to date, which the tests need anyway.
ZUMBIRA_EXTRA_PACKAGES="clang ${ZUMBIRA_EXTRA_PACKAGES:-}" scripts/setup.sh build

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZUMBIRA_BUILD_FUZZ=ON -DZUMBIRA_BUILD_TESTS=OFF -DZUMBIRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz -j 2

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(profile_file version_info tonkit_command_line note_text)
fi

mkdir -p "$build/findings"
failed=()
for target in "${targets[@]}"; do
  binary="$build/bin/fuzz_$target"
  [ -x "$binary" ] || { echo "no such fuzz target: $target" >&2; exit 2; }
  # The fuzzer adds what it finds to its corpus; the seeds in the tree stay as they are.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  cp -n fuzz/corpus/"$target"/* "$corpus"/
  log="$build/findings/$target.log"
  echo "== fuzz_$target for ${seconds}s"
  if "$binary" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$target-" "$corpus" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' "$log" || true
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true
  else
    tail -n 40 "$log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/findings/)" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, no faults"
