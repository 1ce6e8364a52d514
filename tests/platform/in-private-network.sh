#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command in a network namespace of its own that has only a loopback interface, made
# multicast-capable, so that peers found by multicast can only be the test's own. Exits 77 (the
# tests' "skipped") where no namespace can be made, for want of user namespaces or of `ip`.
if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
  echo "SKIP: unshare or ip missing"
  exit 77
fi
# Root needs no user namespace, and keeps what a user namespace would take (real-time threads).
user=--map-root-user
[ "$(id -u)" = 0 ] && user=
if ! unshare --net $user true 2>/dev/null; then
  echo "SKIP: no network namespace for this user"
  exit 77
fi
exec unshare --net $user sh -c '
  ip link set lo up multicast on &&
  ip route add 224.0.0.0/4 dev lo &&
  exec "$@"' sh "$@"
