# shellcheck shell=bash
# What the end-to-end runners share: a scenario of tests/e2e run against the real
# program with everything it needs, a private MariaDB (scripts/testdb), a private X
# display (Xvfb with evilwm: always its own, even when DISPLAY is set, so no window
# pops up), the clips and a session bus. A runner sources this file, then:
#
#   e2e_start NAME "$@"    # takes PLAYER_BINARY from the runner's arguments; starts
#                          # the server and the display in a temporary directory
#                          # named after NAME, stopped again on the way out (a
#                          # Wayland compositor the runner started too)
#   ...                    # what the runner adds
#   e2e_run SCENARIO.py    # the scenario, given the player, on a bus of its own
#
# The clips come from $VORMILA_TEST_MEDIA (scripts/media's output); without it they are
# made afresh in the temporary directory.

e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
e2e_root=$(cd "$e2e_here/../.." && pwd)
# display_start, display_stop; wayland_stop.
# shellcheck source=scripts/lib/wayland.sh
source "$e2e_root/scripts/lib/wayland.sh"

e2e_player=
e2e_work=

e2e_cleanup() {
  wayland_stop
  display_stop
  "$e2e_root/scripts/testdb" stop "$e2e_work/db"
  rm -rf "$e2e_work"
}

e2e_start() {
  local name=$1
  shift
  if [ $# -ne 1 ]; then
    echo "usage: $0 PLAYER_BINARY" >&2
    exit 2
  fi
  e2e_player=$(realpath -- "$1")

  e2e_work=$(mktemp -d "${TMPDIR:-/tmp}/vormila-$name.XXXXXX")
  trap e2e_cleanup EXIT
  trap 'exit 130' INT TERM

  if [ -z "${VORMILA_TEST_MEDIA:-}" ]; then
    "$e2e_root/scripts/media" "$e2e_work/media" >/dev/null
    export VORMILA_TEST_MEDIA=$e2e_work/media
  fi
  "$e2e_root/scripts/testdb" start "$e2e_work/db"
  # shellcheck source=/dev/null
  source "$e2e_work/db/env"
  # A first start: nothing remembered from another run (a title watched to its end by
  # the other build's run would be marked, and play from its start).
  export XDG_STATE_HOME=$e2e_work/state
  mkdir -p -m 0700 "$XDG_STATE_HOME"
  display_start
}

e2e_run() {
  # A session bus of its own, which ends with the test: AT-SPI lives on it, and the
  # player's MPRIS service.
  dbus-run-session -- /usr/bin/python3 "$e2e_here/$1" "$e2e_player"
}
