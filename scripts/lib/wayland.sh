# A private Wayland compositor for GUI tests: Debian's Weston, in a runtime directory
# of its own. Source this file, then:
#
#   trap wayland_stop EXIT
#   wayland_start          # exports WAYLAND_DISPLAY (the socket's full path)
#   ...
#   wayland_stop           # safe to call more than once
#
# Set before wayland_start:
#   wayland_scale     the output's scale, a whole number (default 1)
#   wayland_size      the output's size in logical pixels (default 1280x800)
#   wayland_backend   headless (default): no screen and no seat, so no input device;
#                     x11: the output is a window on $DISPLAY, and what is typed into
#                     that window (xdotool) reaches the client with the keyboard focus.
#                     Its X window id is then in $wayland_x11_window.
#
# The desktop is one flat colour (magenta, $wayland_background) with no panel, and the
# compositor answers weston-screenshooter (--debug): a test reads the screen back and
# finds the window on it by that colour.

# display_kill: SIGTERM, then SIGKILL after a bounded wait (and, through display.sh,
# wait_until and log_tail).
# shellcheck source=scripts/lib/display.sh
declare -F display_kill >/dev/null || source "$(dirname "${BASH_SOURCE[0]}")/display.sh"

wayland_pid=
wayland_dir=
wayland_x11_window=
wayland_background=ff00ff
wayland_saved=

# Whether a client of the compositor gets its globals (weston-info exits 0 then).
wayland_answers() {
  [ -S "$wayland_dir/runtime/wayland-0" ] &&
    WAYLAND_DISPLAY=$wayland_dir/runtime/wayland-0 weston-info >/dev/null 2>&1
}

wayland_start() {
  local size=${wayland_size:-1280x800} backend=${wayland_backend:-headless} rc=0

  if [ -n "$wayland_pid" ]; then
    echo "wayland: already started (WAYLAND_DISPLAY=$WAYLAND_DISPLAY)" >&2
    return 1
  fi
  wayland_dir=$(mktemp -d "${TMPDIR:-/tmp}/vormila-wayland.XXXXXX")
  mkdir -m 0700 "$wayland_dir/runtime"
  cat >"$wayland_dir/weston.ini" <<EOF
[core]
idle-time=0
[shell]
background-color=0xff$wayland_background
panel-position=none
locking=false
[input-method]
path=
EOF
  local options=(--config="$wayland_dir/weston.ini" --socket=wayland-0 --use-pixman --debug
                 --width="${size%x*}" --height="${size#*x}" --scale="${wayland_scale:-1}")
  case $backend in
    headless) options+=(--backend=headless-backend.so) ;;
    x11) options+=(--backend=x11-backend.so) ;;
    *) echo "wayland: no backend $backend (headless or x11)" >&2; return 1 ;;
  esac
  XDG_RUNTIME_DIR=$wayland_dir/runtime weston "${options[@]}" \
    </dev/null >"$wayland_dir/weston.log" 2>&1 &
  wayland_pid=$!

  wait_until --pid "$wayland_pid" 30 wayland_answers || rc=$?
  if [ "$rc" -eq 2 ]; then
    echo "wayland: weston exited during start-up" >&2
    log_tail "$wayland_dir/weston.log"
    wayland_pid=
    wayland_stop
    return 1
  elif [ "$rc" -ne 0 ]; then
    echo "wayland: weston did not become ready within 30 s" >&2
    log_tail "$wayland_dir/weston.log"
    wayland_stop
    return 1
  fi
  if [ "$backend" = x11 ]; then
    wayland_x11_window=$(sed -n 's/.*x11 output .*, window id \([0-9]*\).*/\1/p' \
      "$wayland_dir/weston.log" | head -n 1)
  fi
  wayland_saved=${WAYLAND_DISPLAY-}
  export WAYLAND_DISPLAY=$wayland_dir/runtime/wayland-0
  echo "wayland: weston ($backend, scale ${wayland_scale:-1}) on WAYLAND_DISPLAY=$WAYLAND_DISPLAY" >&2
}

wayland_stop() {
  display_kill "$wayland_pid"
  wayland_pid=
  if [ -n "$wayland_dir" ]; then
    rm -rf "$wayland_dir"
    wayland_dir=
  fi
  wayland_x11_window=
  if [ -n "$wayland_saved" ]; then
    export WAYLAND_DISPLAY=$wayland_saved
  else
    unset WAYLAND_DISPLAY
  fi
  wayland_saved=
}
