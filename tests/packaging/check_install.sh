#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch root and checks what a desktop needs of it: the programs in
# one folder, the launcher, the desktop entry and metadata that validate, the icons, the manual
# pages, the copyright and the changelog. Then runs the launcher with a fake HOME and checks it
# prepared the folder the metronome starts in.
# Usage: check_install.sh <build-dir>
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in usr/libexec/zumbira-metronome/ZumbiraMetronome usr/libexec/zumbira-metronome/Tonkit \
         usr/bin/zumbira-metronome usr/share/icons/hicolor/scalable/apps/zumbira-metronome.svg \
         usr/share/icons/hicolor/48x48/apps/zumbira-metronome.png \
         usr/share/applications/example.pelmora.ZumbiraMetronome.desktop \
         usr/share/metainfo/example.pelmora.ZumbiraMetronome.metainfo.xml \
         usr/share/man/man1/zumbira-metronome.1.gz usr/share/man/man1/tonkit.1.gz \
         usr/share/doc/zumbira-metronome/copyright usr/share/doc/zumbira-metronome/changelog.gz; do
  [ -e "$root/$f" ] || fail "$f not installed"
done
[ "$(readlink -f "$root/usr/bin/tonkit")" = "$root/usr/libexec/zumbira-metronome/Tonkit" ] || fail "tonkit link"

entry="$root/usr/share/applications/example.pelmora.ZumbiraMetronome.desktop"
desktop-file-validate "$entry"
# The desktop matches the running window to its entry by this class, which the metronome sets
# to the entry's id.
grep -qx "StartupWMClass=$(basename "$entry" .desktop)" "$entry" || fail "StartupWMClass is not the entry's id"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/example.pelmora.ZumbiraMetronome.metainfo.xml" ||
  appstreamcli validate --no-net "$root/usr/share/metainfo/example.pelmora.ZumbiraMetronome.metainfo.xml"

# The launcher, in the scratch root with a stand-in metronome that prints its folder: it must
# leave the user's folder holding a link to the tool and start the metronome there.
home="$root/home"
mkdir -p "$home"
programs="$root/usr/libexec/zumbira-metronome"
printf '#!/bin/sh\npwd\n' >"$programs/ZumbiraMetronome"
started_in="$(HOME="$home" XDG_CONFIG_HOME='' XDG_DATA_HOME='' "$root/usr/bin/zumbira-metronome")"
[ "$started_in" = "$home/.config/zumbira-metronome" ] || fail "started in $started_in"
[ "$(readlink -f "$started_in/Tonkit")" = "$programs/Tonkit" ] || fail "no tool link"
echo "install layout, desktop entry, metadata and launcher: ok"
