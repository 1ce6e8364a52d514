#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs the built programs into a .deb with the build folder's own CPack configuration and holds
# the package to Debian's rules with lintian: any error or warning fails. Also checks what
# lintian cannot know: stripping left the metronome's version block (read by its about box) as
# it was built.
# Needs lintian and dpkg-dev (dpkg-shlibdeps, which CPack runs for the dependencies).
# Usage: check_deb.sh <build-dir>
set -euo pipefail
build="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in lintian dpkg-shlibdeps dpkg-deb objcopy; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed; this test needs the packages lintian and dpkg-dev"
done

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# cpack builds nothing (unlike the "package" target): it packs what the build made. Packed
# under the strictest umask a packager may have, so that the modes come from the build.
umask 077
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  fail "cpack"
fi
debs=("$out"/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "cpack made no single package"; fi
deb="${debs[0]}"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

# Root is warned about on standard error; only the tags count.
report="$(lintian --fail-on none --display-info --tag-display-limit 0 "$deb" 2>"$out/lintian.err")" ||
  { cat "$out/lintian.err" >&2; fail "lintian did not run"; }
if grep -q '^[EW]: ' <<<"$report"; then
  echo "$report" >&2
  fail "lintian reports errors or warnings"
fi
[ -z "$report" ] || echo "$report"

dpkg-deb -x "$deb" "$out/root"
section() { objcopy -O binary --only-section=.zumbira_version "$1" "$2" 2>/dev/null; }
section "$build/bin/ZumbiraMetronome" "$out/built.block"
section "$out/root/usr/libexec/zumbira-metronome/ZumbiraMetronome" "$out/packed.block"
[ -s "$out/built.block" ] || fail "the built metronome has no version block"
cmp -s "$out/built.block" "$out/packed.block" || fail "the packed metronome's version block differs"
echo "package: lintian clean, version block kept"
