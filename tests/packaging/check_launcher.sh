#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the installed launcher against scratch home folders, with a stand-in metronome that
# prints the folder it was started in, and checks where the settings end up: the launcher
# moves a settings file from the folder earlier versions used into $XDG_CONFIG_HOME once,
# without ever losing or replacing one.
# Usage: check_launcher.sh <build-dir>
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
programs="$root/usr/libexec/zumbira-metronome"
printf '#!/bin/sh\npwd\n' >"$programs/ZumbiraMetronome"
chmod 755 "$programs/ZumbiraMetronome"

failures=0
fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

# Settings the user must get back byte for byte: no final line break, a line of their own,
# text that is not ASCII.
old_settings=$'[Step]\nPattern=4\nSpeed=96\n; my own note: ♩ = 96\n[Color]\nUseSystemColors=1'
new_settings=$'[Step]\nSpeed=60\n'

# A file system without hard links, as far as the launcher can tell: symbolic links still work.
no_hard_links="$root/no-hard-links"
mkdir -p "$no_hard_links"
cat >"$no_hard_links/ln" <<END
#!/bin/sh
case "\$1" in -s*) exec "$(command -v ln)" "\$@" ;; esac
echo "ln: hard links not supported" >&2
exit 1
END
chmod 755 "$no_hard_links/ln"

# Each case: name | XDG_CONFIG_HOME | XDG_DATA_HOME (@ stands for HOME) | settings in the old
# folder | in the new folder (yes/no) | expected new folder, relative to HOME | hard links.
cases=(
  "first start, nothing set|||no|no|.config/zumbira-metronome|yes"
  "first start, folders of the user's|@/cfg|@/data|no|no|cfg/zumbira-metronome|yes"
  "relative XDG folders are ignored|cfg|data|yes|no|.config/zumbira-metronome|yes"
  "old file only: moved|||yes|no|.config/zumbira-metronome|yes"
  "old file only, folders of the user's: moved|@/cfg|@/data|yes|no|cfg/zumbira-metronome|yes"
  "old file only, no hard links: moved|||yes|no|.config/zumbira-metronome|no"
  "both: the new one is kept|||yes|yes|.config/zumbira-metronome|yes"
  "both, no hard links: the new one is kept|||yes|yes|.config/zumbira-metronome|no"
  "new file only: kept|||no|yes|.config/zumbira-metronome|yes"
)

n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r case_name config data has_old has_new expected hard_links <<<"$entry"
  path="$PATH"
  if [ "$hard_links" = no ]; then path="$no_hard_links:$PATH"; fi
  n=$((n + 1))
  home="$root/home-$n"
  mkdir -p "$home"
  config="${config//@/$home}"
  data="${data//@/$home}"
  new_dir="$home/$expected"
  case "$data" in
    /*) old_dir="$data/zumbira-metronome" ;;
    *) old_dir="$home/.local/share/zumbira-metronome" ;;
  esac
  if [ "$has_old" = yes ]; then
    mkdir -p "$old_dir"
    printf '%s' "$old_settings" >"$old_dir/ZumbiraMetronome.ini"
    chmod 600 "$old_dir/ZumbiraMetronome.ini"
    ln -s "$programs/Tonkit" "$old_dir/Tonkit"
  fi
  if [ "$has_new" = yes ]; then
    mkdir -p "$new_dir"
    printf '%s' "$new_settings" >"$new_dir/ZumbiraMetronome.ini"
  fi

  # Relative folders are given relative to where the launcher starts, the scratch home.
  if ! started_in="$(cd "$home" && env PATH="$path" HOME="$home" XDG_CONFIG_HOME="$config" \
                     XDG_DATA_HOME="$data" "$root/usr/bin/zumbira-metronome")"; then
    fail "launcher failed"
    continue
  fi
  [ "$started_in" = "$new_dir" ] || fail "started in $started_in, not $new_dir"
  [ "$(readlink -f "$new_dir/Tonkit")" = "$programs/Tonkit" ] || fail "no link to the tool"
  if [ -L "$old_dir/Tonkit" ]; then fail "old link to the tool left"; fi
  [ -z "$(find "$new_dir" -name '.*' ! -path "$new_dir")" ] || fail "partial copy left behind"

  settings="$new_dir/ZumbiraMetronome.ini"
  if [ "$has_new" = yes ]; then
    [ "$(cat "$settings")" = "${new_settings%$'\n'}" ] || fail "new settings changed"
    if [ "$has_old" = yes ]; then
      cmp -s "$old_dir/ZumbiraMetronome.ini" <(printf '%s' "$old_settings") ||
        fail "old settings not left in place"
    fi
  elif [ "$has_old" = yes ]; then
    cmp -s "$settings" <(printf '%s' "$old_settings") || fail "settings not moved intact"
    [ "$(stat -c %a "$settings")" = 600 ] || fail "settings lost their mode"
    [ ! -e "$old_dir" ] || fail "old folder left: $(ls -A "$old_dir")"
  else
    [ ! -e "$settings" ] || fail "settings made up"
  fi

  # A second start changes nothing.
  before="$(cat "$settings" 2>/dev/null || true)"
  (cd "$home" && env PATH="$path" HOME="$home" XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$data" \
     "$root/usr/bin/zumbira-metronome" >/dev/null) || fail "second start failed"
  [ "$(cat "$settings" 2>/dev/null || true)" = "$before" ] || fail "second start changed the settings"
done

# An old folder that holds more of the user's than the link stays, with all that is in it.
case_name="old folder with other files"
home="$root/home-other"
old_dir="$home/.local/share/zumbira-metronome"
mkdir -p "$old_dir"
printf '%s' "$old_settings" >"$old_dir/ZumbiraMetronome.ini"
printf 'RIFF' >"$old_dir/beat.wav"
HOME="$home" XDG_CONFIG_HOME='' XDG_DATA_HOME='' "$root/usr/bin/zumbira-metronome" >/dev/null ||
  fail "launcher failed"
[ -f "$old_dir/beat.wav" ] || fail "a file of the user's went"
[ ! -e "$old_dir/ZumbiraMetronome.ini" ] || fail "old settings not moved"
cmp -s "$home/.config/zumbira-metronome/ZumbiraMetronome.ini" <(printf '%s' "$old_settings") ||
  fail "settings not moved intact"

[ "$failures" -eq 0 ] || exit 1
echo "launcher: ${#cases[@]} cases and an old folder with other files: ok"
